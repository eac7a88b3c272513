/*
 * Builds the fixed-kind errors of the transducer library, each factory pairing its kind with a
 * complete message. Keys pass through format_key and are copied into the text, so the spans need
 * to live only for the call. None of these factories sets the sink error, which stays empty.
 */
#include "fendra-fst/src/error.hpp"


namespace fendra::fst {

// Both arguments share one type, so swapping them still compiles and only the text turns wrong.
FstError FstError::version(std::uint64_t expected, std::uint64_t got) {
    return {FstErrorKind::version,
            "Error opening FST: expected API version " + std::to_string(expected) + ", got API version " +
                std::to_string(got) +
                ".\n"
                "It looks like the data you are reading is either not a transducer file, or it was\n"
                "written by a different version of the transducer library than the one reading it.\n"
                "Either the reader must be built with a matching version of the library, or the file\n"
                "must be rebuilt with the version that this reader understands."};
}

FstError FstError::format() {
    return {FstErrorKind::format,
            "Error opening FST: An unknown error occurred. This usually means you're trying\n"
            "to read data that isn't actually an encoded FST."};
}

FstError FstError::duplicate_key(std::span<const std::uint8_t> key) {
    return {FstErrorKind::duplicate_key, "Error inserting duplicate key: " + format_key(key) + "."};
}

// The rejected key comes first, then the one before it: "a" after "b" reports "a", with previous
// key "b".
FstError FstError::out_of_order_key(std::span<const std::uint8_t> key, std::span<const std::uint8_t> previous) {
    return {FstErrorKind::out_of_order_key,
            "Error inserting out-of-order key: " + format_key(key) + ". (Previous key was " +
                format_key(previous) +
                ".) Keys must be\n"
                "inserted in lexicographic order."};
}

FstError FstError::corrupt_node(std::uint64_t address) {
    return {FstErrorKind::corrupt,
            "FST image is corrupt: the node at address " + std::to_string(address) +
                " does not decode inside the image"};
}

std::string format_key(std::span<const std::uint8_t> key) {
    // The explicit size keeps zero bytes, which are valid UTF-8, from cutting the key short.
    if (is_valid_utf8(key)) return {reinterpret_cast<const char*>(key.data()), key.size()};
    std::string out = "[";
    // One invalid byte puts the whole key in decimal: bytes 97, 128 give "[97, 128]".
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(key[i]);
    }
    out += "]";
    return out;
}

}  // namespace fendra::fst
