#pragma once
// The .fast columnar file, written by ColumnarSerializer (serializer.hpp) and read by ColumnarReader (reader.hpp).
// All integers little-endian.
//
//   column data       every column's bytes back to back in column-key order, the first at offset 0
//   column directory  D bytes: a sorted string table from column keys to byte ranges [start, end) of the column data
//   footer            kColumnarFooterLen = 8 + 4 + 4 + 4 bytes:
//                       D          u64  length of the column directory
//                       num_rows   u32  rows (documents) of the segment
//                       version    u32  kColumnarFormatVersion
//                       magic      4    kColumnarMagic
// A reader compares version and magic as one 8-byte unit, so another version is refused like a foreign file.
//
// Column key: the name's bytes with each 0x00 replaced by '0' (0x30), one 0x00 byte, the ColumnType code. Keys sort
// bytewise, so the columns of one name are adjacent and ordered by type code.
//
// Column bytes:
//   I64 U64 F64 Bool DateTime IpAddr   [column index][column values][u32 index length]
//   Bytes Str                          [dictionary][column index][ordinal values][u32 index length][u32 dictionary length]
// The index is column_index_plan.hpp's form; values are u64 codec values (IpAddr: the compact space); the dictionary
// is a value-less sorted string table of the column's distinct values, a value's ordinal being its position.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-columnar/src/value.hpp"

namespace fendra::columnar {

constexpr std::uint32_t kColumnarFormatVersion = 1;
constexpr std::array<std::uint8_t, 4> kColumnarMagic = {0x02, 0x71, 0x77, 0x42};
constexpr std::size_t kColumnarFooterLen = 8 + 4 + 4 + 4;
// The footer's last 8 bytes: the version, then the magic.
constexpr std::array<std::uint8_t, 8> kColumnarVersionAndMagic = {0x01, 0x00, 0x00, 0x00, 0x02, 0x71, 0x77, 0x42};

// Appends the directory key of (name, type) to out.
void append_column_key(std::span<const std::uint8_t> name, ColumnType type, std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
