#pragma once
// FastFieldsWriter: turns the fast fields of each document a segment writer indexes into recordings of one
// ColumnarWriter, and writes the segment's .fast file at the end.
//
// Which fields are fast and the column each becomes (the column is named after the field):
//   text        fast option on          Str (the whole text, or each token of the named analyzer)
//   u64 i64 f64 fast flag               U64 / I64 / F64, forced to the field's type
//   bool        fast flag               Bool
//   date        fast flag               DateTime, nanoseconds cut toward zero to the field's precision
//   facet       always                  Str of the encoded path, values sorted within each row
//   bytes       fast flag               Bytes
//   ip_addr     fast flag               IpAddr
//   json_object fast option on          one column per leaf, named field 0x01 key 0x01 key ... (with expand_dots,
//                                       a '.' inside a key also becomes 0x01); 20 levels at most
// One writer per segment writer, used by its indexing thread only.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fendra-columnar/src/columnar/writer/writer.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/indexer/doc_id_mapping.hpp"
#include "fendra/src/schema/json_path.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/value.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::fastfield {

// How deep below a JSON field's root a leaf may sit and still be recorded.
constexpr std::uint32_t kJsonDepthLimit = 20;

class FastFieldsWriter {
public:
    // InvalidArgument "Tokenizer \"name\" not found" when a fast text or JSON field names an analyzer the manager
    // lacks. The manager is only read here; the writer keeps its own copies of the analyzers.
    [[nodiscard]] static std::expected<FastFieldsWriter, FendraError> from_schema(const Schema& schema,
                                                                                  const TokenizerManager& tokenizers);

    // Every (field, value) of the document at row num_docs(), then num_docs() grows by one. The first error ends the
    // document; values recorded before it stay.
    [[nodiscard]] std::expected<void, FendraError> add_document(const Document& document);
    // One value of one field at a row; a field that is not fast is ignored.
    [[nodiscard]] std::expected<void, FendraError> add_value(std::uint32_t row, Field field, const OwnedValue& value);

    [[nodiscard]] std::uint32_t num_docs() const noexcept { return m_num_docs; }
    [[nodiscard]] std::size_t mem_usage() const noexcept { return m_columnar.mem_usage(); }
    // New-to-old rows sorting the segment by a fast numerical or date field's first value (empty when no such
    // column was recorded).
    [[nodiscard]] std::vector<std::uint32_t> sort_order(std::string_view field_name, std::uint32_t num_rows,
                                                        bool reversed) const {
        return m_columnar.sort_order(field_name, num_rows, reversed);
    }

    // Writes the .fast file of max_doc rows, in the mapping's new order when given; the writer is spent afterwards.
    [[nodiscard]] std::expected<void, FendraError> serialize(sstable::ByteSink& output, std::uint32_t max_doc,
                                                             const indexer::DocIdMapping* mapping) &&;

private:
    FastFieldsWriter() : m_json_path(false) {}

    [[nodiscard]] std::expected<void, FendraError> record_text(std::uint32_t row, std::uint32_t field,
                                                               std::string_view name, std::string_view text);
    [[nodiscard]] std::expected<void, FendraError> record_json_value(std::uint32_t row, const OwnedValue& value,
                                                                     std::uint32_t depth, std::uint32_t field);
    [[nodiscard]] std::expected<void, FendraError> record_json_object(std::uint32_t row, const ObjectValue& object,
                                                                      std::uint32_t depth, std::uint32_t field);

    columnar::ColumnarWriter m_columnar;
    std::vector<std::optional<std::string>> m_column_names;
    std::vector<std::optional<Analyzer>> m_fast_text_analyzers;
    std::vector<DatePrecision> m_date_precisions;
    std::vector<bool> m_expand_dots_flags;
    JsonPathWriter m_json_path;
    std::uint32_t m_num_docs = 0;
};

// The (column name, type) of every fast field of the schema, in field order, that a merged segment must hold even
// when no input has it: JSON fields give none.
[[nodiscard]] std::vector<std::pair<std::string, columnar::ColumnType>> required_fast_columns(const Schema& schema);

}  // namespace fendra::fastfield
