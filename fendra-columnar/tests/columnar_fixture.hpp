/*
 * Turns in-memory columns into the bytes of a columnar file and turns file columns back into the
 * same structure, so that a test can compare the two sides with operator==. On the way out,
 * write_columnar sorts the columns by key, asks plan_for how rows map to values, writes a body
 * that depends on the type and closes each column before it starts the next. On the way back,
 * read_model starts from an opened handle and yields exactly one row per doc, so a model with
 * fewer rows has to pass through padded before it is compared.
 */
#pragma once
// Columnar files written from an in-test model: every column as rows of values, written through the library's own
// framing (serializer, column bodies, dictionaries), and read back into the same model.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "fendra-columnar/src/columnar/column_body.hpp"
#include "fendra-columnar/src/columnar/reader.hpp"
#include "fendra-columnar/src/columnar/serializer.hpp"
#include "fendra-columnar/src/dictionary.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/sink.hpp"

namespace fendra::columnar::testing {

using Bytes = std::vector<std::uint8_t>;

// One column: per row, its values. u64 rows hold the stored form (numbers mapped, bools 0/1); text rows hold terms.
struct ModelColumn {
    std::string name;
    ColumnType type = ColumnType::U64;
    // Of the three vectors, row_count and values_in look just at the one that matches type. The
    // other two should stay empty, because operator== compares all of them.
    std::vector<std::vector<std::uint64_t>> numbers;
    std::vector<std::vector<std::string>> terms;
    std::vector<std::vector<Ipv6Addr>> ips;

    [[nodiscard]] bool is_dictionary() const { return type == ColumnType::Str || type == ColumnType::Bytes; }
    [[nodiscard]] std::size_t row_count() const {
        return is_dictionary() ? terms.size() : type == ColumnType::IpAddr ? ips.size() : numbers.size();
    }
    // Rows past the end of the stored vector count as rows without values. plan_for depends on
    // this when it walks up to num_rows over a shorter column.
    [[nodiscard]] std::size_t values_in(std::size_t row) const {
        if (row >= row_count()) return 0;
        return is_dictionary() ? terms[row].size() : type == ColumnType::IpAddr ? ips[row].size() : numbers[row].size();
    }
    friend bool operator==(const ModelColumn&, const ModelColumn&) = default;
};

// The type is part of the key, so columns that share a name but differ in type still get a defined
// order.
inline Bytes key_of(const ModelColumn& c) {
    Bytes key;
    append_column_key(std::span(reinterpret_cast<const std::uint8_t*>(c.name.data()), c.name.size()), c.type, key);
    return key;
}

// The plan the writer would choose: Full when every row has one value, Optional when none has more, else
// Multivalued. The vectors must outlive the plan.
inline ColumnIndexPlan plan_for(const ModelColumn& c, std::uint32_t num_rows, std::vector<std::uint32_t>& rows,
                                std::vector<std::uint32_t>& offsets) {
    rows.clear();
    // Row r owns the values from offsets[r] up to offsets[r + 1], hence the leading 0 and num_rows
    // + 1 entries. Rows with 2, 0 and 1 values give offsets 0, 2, 2, 3 and rows 0, 2.
    offsets.assign(1, 0);
    bool multi = false;
    for (std::uint32_t r = 0; r < num_rows; ++r) {
        const std::size_t n = c.values_in(r);
        if (n > 1) multi = true;
        if (n > 0) rows.push_back(r);
        offsets.push_back(offsets.back() + static_cast<std::uint32_t>(n));
    }
    // This test has to come first: two rows with 2 and 1 values also fill rows completely and
    // would otherwise pass as Full. With num_rows 0 both sizes below are 0, so an empty file gets
    // Full.
    if (multi) return {ColumnIndexPlan::Multivalued{pass_over_u32(offsets)}};
    if (rows.size() == num_rows) return {ColumnIndexPlan::Full{}};
    return {ColumnIndexPlan::Optional{pass_over_u32(rows), num_rows}};
}

inline Bytes write_columnar(std::vector<ModelColumn> columns, std::uint32_t num_rows) {
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return key_of(a) < key_of(b); });
    sstable::VecSink sink;
    ColumnarSerializer serializer(sink);
    // Shared scratch that plan_for refills for each column. A plan refers to it, so the body must
    // be written before the next plan_for call.
    std::vector<std::uint32_t> rows, offsets;
    for (const ModelColumn& c : columns) {
        auto& out = serializer.start_column(std::span(reinterpret_cast<const std::uint8_t*>(c.name.data()), c.name.size()),
                                            c.type);
        const ColumnIndexPlan plan = plan_for(c, num_rows, rows, offsets);
        if (c.is_dictionary()) {
            std::map<std::string, std::uint32_t> ids;
            // A repeated term leaves the map unchanged, so ids are dense and follow first
            // appearance: "b", "a", "b" gives b = 0 and a = 1.
            for (const auto& row : c.terms)
                for (const auto& t : row) ids.emplace(t, static_cast<std::uint32_t>(ids.size()));
            std::vector<DictionaryEntry> entries;
            // The map yields its terms in unsigned byte order, each with its first-appearance id.
            // The spans point into the map's keys, so ids must not change while entries is in use.
            for (const auto& [t, id] : ids)
                entries.push_back({std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()), id});
            const std::size_t start = out.size();
            const TermIdMapping mapping = MUST(serialize_dictionary(entries, out));
            const auto dictionary_len = static_cast<std::uint32_t>(out.size() - start);
            std::vector<std::uint64_t> ords;
            // The column stores dictionary ordinals, not first-appearance ids, so every value goes
            // through the mapping that serialize_dictionary returned.
            for (const auto& row : c.terms)
                for (const auto& t : row) ords.push_back(mapping.to_ord(ids.at(t)));
            MUST(serialize_u64_column(plan, pass_over(ords), out));
            // The length goes last so that a reader can find the end of the dictionary from the
            // tail of the column.
            append_u32_le(out, dictionary_len);
        } else if (c.type == ColumnType::IpAddr) {
            std::vector<Ipv6Addr> flat;
            for (const auto& row : c.ips) flat.insert(flat.end(), row.begin(), row.end());
            MUST(serialize_ip_column(plan, pass_over_ips(flat), out));
        } else {
            std::vector<std::uint64_t> flat;
            for (const auto& row : c.numbers) flat.insert(flat.end(), row.begin(), row.end());
            MUST(serialize_u64_column(plan, pass_over(flat), out));
        }
        MUST(serializer.finish_column());
    }
    MUST(std::move(serializer).finish(num_rows));
    return sink.take();
}

// Reads every value row of every doc of a column back into the model form.
inline ModelColumn read_model(const std::string& name, const ColumnHandle& handle, std::uint32_t num_rows) {
    ModelColumn m{name, handle.column_type(), {}, {}, {}};
    TypedColumn typed = MUST(handle.open());
    if (m.is_dictionary()) {
        // d is a reference into typed, which therefore has to stay alive for the whole loop.
        const DictionaryColumn& d = std::holds_alternative<StrColumn>(typed)
                                        ? static_cast<const DictionaryColumn&>(std::get<StrColumn>(typed))
                                        : static_cast<const DictionaryColumn&>(std::get<BytesColumn>(typed));
        std::vector<std::uint8_t> term;
        m.terms.resize(num_rows);
        for (std::uint32_t doc = 0; doc < num_rows; ++doc) {
            const RowRange r = d.ordinals.index().value_row_range(doc);
            for (std::uint32_t k = r.start; k < r.end; ++k) {
                // The term buffer is reused for every value and copied into the row. An ordinal
                // that yields no term throws instead of adding whatever the buffer last held.
                if (!MUST(d.ord_to_term(d.ordinals.values()->get_val(k), term))) throw std::runtime_error("ordinal");
                m.terms[doc].emplace_back(term.begin(), term.end());
            }
        }
    } else if (m.type == ColumnType::IpAddr) {
        const auto c = *column_of<Ipv6Addr>(std::move(typed));
        m.ips.resize(num_rows);
        for (std::uint32_t doc = 0; doc < num_rows; ++doc) {
            const RowRange r = c.index().value_row_range(doc);
            for (std::uint32_t k = r.start; k < r.end; ++k) m.ips[doc].push_back(c.values()->get_val(k));
        }
    } else {
        // Reading in stored u64 form makes signed, float, bool and date columns directly
        // comparable with numbers, with no mapping back.
        const auto c = MUST(handle.open_as_u64());
        m.numbers.resize(num_rows);
        for (std::uint32_t doc = 0; doc < num_rows; ++doc) {
            const RowRange r = c.index().value_row_range(doc);
            for (std::uint32_t k = r.start; k < r.end; ++k) m.numbers[doc].push_back(c.values()->get_val(k));
        }
    }
    return m;
}

// A model column padded to num_rows rows (the form read_model gives).
inline ModelColumn padded(ModelColumn c, std::uint32_t num_rows) {
    // resize adds empty rows at the end, but it also cuts rows beyond num_rows, so num_rows should
    // not be below the column's own row count.
    if (c.is_dictionary()) c.terms.resize(num_rows);
    else if (c.type == ColumnType::IpAddr) c.ips.resize(num_rows);
    else c.numbers.resize(num_rows);
    return c;
}

}  // namespace fendra::columnar::testing
