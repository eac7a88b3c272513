// The JSON form of a pre-tokenized text, kept inside stored arrays and objects.
#include <array>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/pre_tokenized.hpp"
#include "fendra/src/schema/record_reader.hpp"

namespace fendra {
namespace {

using json::JsonResult;
using json::Value;
using record::FieldSpec;

// The returned spec keeps a reference to `out`, so the target must outlive the record read that
// uses the spec. A failed read returns early through TRY and leaves `out` unassigned.
FieldSpec u64_member(std::string_view name, std::uint64_t& out) {
    return {name, [&out](const Value& v) -> JsonResult<void> {
                out = TRY(record::read_u64(v));
                return {};
            }};
}

FieldSpec string_member(std::string_view name, std::string& out) {
    return {name, [&out](const Value& v) -> JsonResult<void> {
                out = TRY(record::read_string(v));
                return {};
            }};
}

JsonResult<Token> token_from_json(const Value& v) {
    Token t;
    // Each spec writes directly into a member of `t`, so the token is filled as a side effect of
    // read_record and needs no assembly afterwards. The names must match the keys that
    // pre_tokenized_to_json writes.
    std::array<FieldSpec, 5> fields = {u64_member("offset_from", t.offset_from), u64_member("offset_to", t.offset_to),
                                       u64_member("position", t.position), string_member("text", t.text),
                                       u64_member("position_length", t.position_length)};
    TRY(record::read_record(v, {"struct Token", "struct Token with 5 elements"}, fields));
    return t;
}

JsonResult<PreTokenizedString> pre_tokenized_from_value(const Value& v) {
    PreTokenizedString out;
    std::array<FieldSpec, 2> fields = {
        string_member("text", out.text),
        FieldSpec{"tokens",
                  [&](const Value& x) -> JsonResult<void> {
                      const auto* elements = x.as_array();
                      if (!elements) return std::unexpected(record::invalid_type(x, "a sequence"));
                      out.tokens.reserve(elements->size());
                      // The first bad token ends the whole read with its error, and the tokens
                      // gathered so far are discarded with `out`.
                      for (const Value& e : *elements) out.tokens.push_back(TRY(token_from_json(e)));
                      return {};
                  }},
    };
    TRY(record::read_record(v, {"struct PreTokenizedString", "struct PreTokenizedString with 2 elements"}, fields));
    return out;
}

}  // namespace

std::optional<std::string> pre_tokenized_to_json(const PreTokenizedString& value) {
    Value tokens = Value::array();
    // Tokens are written in list order and with their numbers as given; an empty list still
    // produces a "tokens" array, which the reader requires.
    for (const Token& t : value.tokens) {
        Value o = Value::object();
        // The insertion order here sets the key order of the written text, so reordering these
        // calls changes the stored bytes.
        o.insert("offset_from", Value::from_u64(t.offset_from));
        o.insert("offset_to", Value::from_u64(t.offset_to));
        o.insert("position", Value::from_u64(t.position));
        o.insert("text", Value(t.text));
        o.insert("position_length", Value::from_u64(t.position_length));
        tokens.push(std::move(o));
    }
    Value root = Value::object();
    root.insert("text", Value(value.text));
    root.insert("tokens", std::move(tokens));
    std::string out;
    out.reserve(128);
    json::write_to(out, root, json::Style::Compact);
    return out;
}

std::optional<PreTokenizedString> pre_tokenized_from_json(std::string_view text) {
    // The whole text is parsed before any key is looked at, so the depth limit also covers values
    // under keys that are later skipped.
    const auto root = json::parse(text, json::ParseOptions{.max_depth = 128});
    if (!root) return std::nullopt;
    auto value = pre_tokenized_from_value(*root);
    // The detailed error is dropped here, so malformed JSON and a wrong record shape look the same
    // to the caller.
    if (!value) return std::nullopt;
    // The explicit move is needed because `*value` is an lvalue; without it the text and all
    // tokens would be copied.
    return std::move(*value);
}

}  // namespace fendra
