#pragma once
// The schema the query parser's tests read queries against: two text fields with positions searched by default
// (title, then body), an indexed u64 price, an indexed bool flag and an indexed date, and one field of every other
// shape a resolution can meet.
#include <string>

#include "fendra/src/query/query_parser/query_parser.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra::testing {

inline constexpr Field kTitle{0};
inline constexpr Field kBodyText{1};
inline constexpr Field kPrice{2};
inline constexpr Field kFlag{3};
inline constexpr Field kDate{4};

inline Schema parser_schema() {
    SchemaBuilder b;
    const TextFieldIndexing positions{IndexRecordOption::WithFreqsAndPositions, true, "default"};
    b.add_text_field("title", TextOptions{}.set_indexing(positions));                                      // 0
    b.add_text_field("body", TextOptions{}.set_indexing(positions));                                       // 1
    b.add_field(FieldEntry::create("price", FieldType::u64({.indexed = true, .fast = true})));             // 2
    b.add_field(FieldEntry::create("flag", FieldType::boolean({.indexed = true})));                        // 3
    b.add_field(FieldEntry::create("date", FieldType::date({.indexed = true})));                           // 4
    b.add_text_field("flat", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));  // 5
    TextOptions stored;
    stored.stored = true;
    b.add_text_field("stored", stored);                                                                    // 6
    b.add_field(FieldEntry::create("saldo", FieldType::i64({.indexed = true})));                           // 7
    b.add_field(FieldEntry::create("nota", FieldType::f64({.indexed = true})));                            // 8
    b.add_field(FieldEntry::create("blob", FieldType::bytes({.indexed = true})));                          // 9
    b.add_field(FieldEntry::create("ip", FieldType::ip_addr({.indexed = true})));                          // 10
    b.add_field(FieldEntry::create("tag", FieldType::facet({})));                                          // 11
    JsonObjectOptions json;
    json.indexing = positions;
    b.add_field(FieldEntry::create("attrs", FieldType::json_object(json)));                                // 12
    b.add_text_field("odd", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "nope"}));  // 13
    b.add_field(FieldEntry::create("rank", FieldType::u64({.fast = true})));                                // 14
    b.add_text_field("raw", TextOptions{}.set_indexing({IndexRecordOption::Basic, false, "raw"}));          // 15
    return std::move(b).build();
}

// The parser of the examples: title and body by default, conjunction on.
inline QueryParser example_parser(Schema schema = parser_schema()) {
    QueryParser parser(std::move(schema), {kTitle, kBodyText}, tokenizer_manager_default());
    parser.set_conjunction_by_default(true);
    return parser;
}

// "Term(field=0, type=Str, \"casa\")" and the like, for expected texts.
inline std::string str_term(std::uint32_t field, const std::string& text) {
    return "Term(field=" + std::to_string(field) + ", type=Str, \"" + text + "\")";
}

}  // namespace fendra::testing
