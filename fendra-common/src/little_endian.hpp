#pragma once
// The engine's codecs copy fixed-width integers between memory and their files with memcpy and take them as
// little-endian, the byte order of every stored format. On a big-endian machine each file would be misread, so
// the build stops there instead. Every codec that copies integers that way includes this header.
#include <bit>

static_assert(std::endian::native == std::endian::little,
              "the engine's codecs copy little-endian integers with memcpy: a big-endian machine needs byte swaps");
