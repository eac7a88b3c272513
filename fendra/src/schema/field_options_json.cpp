// Readers and writers of the field options records (layout in field_entry_json.hpp).
#include <array>

#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/field_entry_json.hpp"
#include "fendra/src/schema/record_reader.hpp"

namespace fendra {
namespace {

using json::JsonResult;
using json::Value;
using record::FieldSpec;
using record::RecordShape;

// A member read into a flag.
FieldSpec flag(std::string_view name, bool& out) {
    // The reader keeps a reference to out, so the spec must not outlive the options record it
    // fills. With no set_default, the member is required.
    return {name, [&out](const Value& v) -> JsonResult<void> {
                out = TRY(record::read_bool(v));
                return {};
            }};
}
// Builds on the required form and adds a default, which makes the member optional. The default is
// captured by value, since the parameter is gone by the time the callback runs, while out is still
// captured by reference.
FieldSpec flag(std::string_view name, bool& out, bool default_value) {
    FieldSpec spec = flag(name, out);
    spec.set_default = [&out, default_value] { out = default_value; };
    return spec;
}

// Every member has a default here, so an empty object reads as record "basic", fieldnorms true and
// tokenizer "default".
JsonResult<TextFieldIndexing> text_indexing_from_json(const Value& v) {
    TextFieldIndexing out;
    std::array<FieldSpec, 3> fields = {
        FieldSpec{"record",
                  [&](const Value& x) -> JsonResult<void> {
                      // The index is cast to IndexRecordOption, so the names must stay in
                      // enumerator order: "position" gives 2, which is WithFreqsAndPositions.
                      const auto i = TRY(record::read_unit_variant(x, {"basic", "freq", "position"}, true));
                      out.record = static_cast<IndexRecordOption>(i);
                      return {};
                  },
                  [&] { out.record = IndexRecordOption::Basic; }},
        flag("fieldnorms", out.fieldnorms, true),
        FieldSpec{"tokenizer",
                  [&](const Value& x) -> JsonResult<void> {
                      out.tokenizer = TRY(record::read_string(x));
                      return {};
                  },
                  [&] { out.tokenizer = "default"; }},
    };
    TRY(record::read_record(v, {"struct TextFieldIndexing", "struct TextFieldIndexing with 3 elements"}, fields));
    return out;
}

// null (not indexed) or the indexing record.
JsonResult<std::optional<TextFieldIndexing>> optional_indexing_from_json(const Value& v) {
    // null has to be caught before the record reader, which expects an indexing record.
    if (v.is_null()) return std::nullopt;
    return TRY(text_indexing_from_json(v));
}

// Accepts a boolean, or an object with exactly one "with_tokenizer" member that holds a string;
// other keys in the object are ignored. Every other shape ends in the same error at the bottom.
JsonResult<FastFieldTextOptions> fast_text_from_json(const Value& v) {
    if (const bool* b = v.as_bool()) return FastFieldTextOptions::flag(*b);
    if (const auto* members = v.as_object()) {
        const std::string* name = nullptr;
        int count = 0;
        for (const auto& m : *members) {
            if (m.key != "with_tokenizer") continue;
            // Counting the matches makes a repeated key fail instead of letting the last one win.
            // A value that is not a string leaves name null, which fails the test below as well.
            ++count;
            name = m.value.as_string();
        }
        if (count == 1 && name) return FastFieldTextOptions::with_tokenizer(*name);
    }
    return std::unexpected(
        record::custom(v, "data did not match any variant of untagged enum FastFieldTextOptions"));
}

// Text options pass required as false, so an absent "fast" means off; JSON-object options pass
// true and get no default.
FieldSpec fast_text_field(FastFieldTextOptions& out, bool required) {
    FieldSpec spec{"fast", [&out](const Value& v) -> JsonResult<void> {
                       out = TRY(fast_text_from_json(v));
                       return {};
                   }};
    if (!required) spec.set_default = [&out] { out = FastFieldTextOptions::flag(false); };
    return spec;
}

// All three members are written even when they equal the reader's defaults.
Value indexing_to_json(const TextFieldIndexing& i) {
    Value o = Value::object();
    o.insert("record", Value(std::string(index_record_option_name(i.record))));
    o.insert("fieldnorms", Value(i.fieldnorms));
    o.insert("tokenizer", Value(i.tokenizer));
    return o;
}

// Options that carry a tokenizer are always enabled, because with_tokenizer is the only way to set
// one. Writing just the name therefore loses nothing.
Value fast_text_to_json(const FastFieldTextOptions& f) {
    if (const auto& name = f.tokenizer()) {
        Value o = Value::object();
        o.insert("with_tokenizer", Value(*name));
        return o;
    }
    return Value(f.is_enabled());
}

}  // namespace

// No member is required: an empty object reads as not indexed, not stored, not fast and without
// coercion. An "indexing" of null gives the same result as leaving it out.
JsonResult<TextOptions> text_options_from_json(const Value& v) {
    TextOptions out;
    std::array<FieldSpec, 4> fields = {
        FieldSpec{"indexing",
                  [&](const Value& x) -> JsonResult<void> {
                      out.indexing = TRY(optional_indexing_from_json(x));
                      return {};
                  },
                  [&] { out.indexing.reset(); }},
        flag("stored", out.stored, false),
        fast_text_field(out.fast, false),
        flag("coerce", out.coerce, false),
    };
    TRY(record::read_record(v, {"struct TextOptions", "struct TextOptions with 4 elements"}, fields));
    return out;
}

// "indexed" and "stored" must be present, while the other members may be left out. The fieldnorms
// value waits in a local optional, because its fallback depends on "indexed", which is certain
// only once the whole record has been read.
JsonResult<NumericOptions> numeric_options_from_json(const Value& v) {
    NumericOptions out;
    std::optional<bool> fieldnorms;
    std::array<FieldSpec, 5> fields = {
        flag("indexed", out.indexed),
        // true, false or null; null and absence both mean "as indexed".
        FieldSpec{"fieldnorms",
                  [&](const Value& x) -> JsonResult<void> {
                      if (!x.is_null()) fieldnorms = TRY(record::read_bool(x));
                      return {};
                  },
                  [] {}},
        flag("fast", out.fast, false),
        flag("stored", out.stored),
        flag("coerce", out.coerce, false),
    };
    TRY(record::read_record(v, {"struct NumericOptionsDeser", "struct NumericOptionsDeser with 5 elements"}, fields));
    // With indexed true and no fieldnorms given, the result is true; an explicit false is kept
    // even on an indexed field.
    out.fieldnorms = fieldnorms.value_or(out.indexed);
    return out;
}

// Unlike in the numeric and bytes readers, fieldnorms is a plain required flag here and never
// falls back to indexed. Only "fast" and "precision" may be absent.
JsonResult<DateOptions> date_options_from_json(const Value& v) {
    DateOptions out;
    std::array<FieldSpec, 5> fields = {
        flag("indexed", out.indexed),
        flag("fieldnorms", out.fieldnorms),
        flag("fast", out.fast, false),
        flag("stored", out.stored),
        FieldSpec{"precision",
                  [&](const Value& x) -> JsonResult<void> {
                      // The list order must match DatePrecision, since the index is cast to it:
                      // "microseconds" gives 2.
                      const auto i = TRY(record::read_unit_variant(
                          x, {"seconds", "milliseconds", "microseconds", "nanoseconds"}, true));
                      out.precision = static_cast<DatePrecision>(i);
                      return {};
                  },
                  [&] { out.precision = DatePrecision::Seconds; }},
    };
    TRY(record::read_record(v, {"struct DateOptions", "struct DateOptions with 5 elements"}, fields));
    return out;
}

// The single flag has no default, so an empty object is refused.
JsonResult<FacetOptions> facet_options_from_json(const Value& v) {
    FacetOptions out;
    std::array<FieldSpec, 1> fields = {flag("stored", out.stored)};
    TRY(record::read_record(v, {"struct FacetOptions", "struct FacetOptions with 1 element"}, fields));
    return out;
}

// Fieldnorms follow indexed when null or absent, as in the numeric reader, but "fast" is required
// here and there is no coerce member.
JsonResult<BytesOptions> bytes_options_from_json(const Value& v) {
    BytesOptions out;
    std::optional<bool> fieldnorms;
    std::array<FieldSpec, 4> fields = {
        flag("indexed", out.indexed),
        FieldSpec{"fieldnorms",
                  [&](const Value& x) -> JsonResult<void> {
                      if (!x.is_null()) fieldnorms = TRY(record::read_bool(x));
                      return {};
                  },
                  [] {}},
        flag("fast", out.fast),
        flag("stored", out.stored),
    };
    TRY(record::read_record(v, {"struct BytesOptionsDeser", "struct BytesOptionsDeser with 4 elements"}, fields));
    // This runs after read_record so that out.indexed is final: indexed false with fieldnorms null
    // gives false.
    out.fieldnorms = fieldnorms.value_or(out.indexed);
    return out;
}

// "stored" and "fast" are required, and "expand_dots_enabled" defaults to false. Whether
// "indexing" may be absent depends on the form of v, so its spec is built apart from the array and
// given a default only when v is not an array.
JsonResult<JsonObjectOptions> json_object_options_from_json(const Value& v) {
    JsonObjectOptions out;
    bool array_form = v.is_array();
    FieldSpec indexing{"indexing", [&](const Value& x) -> JsonResult<void> {
                           out.indexing = TRY(optional_indexing_from_json(x));
                           return {};
                       }};
    // In the array form the indexing element counts as required (null accepted).
    if (!array_form) indexing.set_default = [&] { out.indexing.reset(); };
    std::array<FieldSpec, 4> fields = {
        flag("stored", out.stored),
        indexing,
        fast_text_field(out.fast, true),
        flag("expand_dots_enabled", out.expand_dots_enabled, false),
    };
    TRY(record::read_record(v, {"struct JsonObjectOptions", "struct JsonObjectOptions with 4 elements"}, fields));
    return out;
}

// All four flags are required, with no fallback from fieldnorms to indexed.
JsonResult<IpAddrOptions> ip_addr_options_from_json(const Value& v) {
    IpAddrOptions out;
    std::array<FieldSpec, 4> fields = {flag("fast", out.fast), flag("stored", out.stored),
                                       flag("indexed", out.indexed), flag("fieldnorms", out.fieldnorms)};
    TRY(record::read_record(v, {"struct IpAddrOptions", "struct IpAddrOptions with 4 elements"}, fields));
    return out;
}

// Visits the options held by the field type and picks the branch by their static type. The insert
// order in each branch is the key order of the written JSON, so moving a line changes the output.
Value field_type_options_to_json(const FieldType& type) {
    Value o = Value::object();
    std::visit(
        [&](const auto& opt) {
            using T = std::decay_t<decltype(opt)>;
            if constexpr (std::is_same_v<T, TextOptions>) {
                // Text options leave the key out when the field is not indexed, whereas the
                // JSON-object branch writes null; both read back as no indexing.
                if (opt.indexing) o.insert("indexing", indexing_to_json(*opt.indexing));
                o.insert("stored", Value(opt.stored));
                o.insert("fast", fast_text_to_json(opt.fast));
                if (opt.coerce) o.insert("coerce", Value(true));
            } else if constexpr (std::is_same_v<T, NumericOptions>) {
                o.insert("indexed", Value(opt.indexed));
                // Written even when it equals indexed, so an indexed field with fieldnorms false
                // does not come back as true through the reader's fallback.
                o.insert("fieldnorms", Value(opt.fieldnorms));
                o.insert("fast", Value(opt.fast));
                o.insert("stored", Value(opt.stored));
                // Left out when false, which is the value the reader restores for an absent key.
                if (opt.coerce) o.insert("coerce", Value(true));
            } else if constexpr (std::is_same_v<T, DateOptions>) {
                o.insert("indexed", Value(opt.indexed));
                o.insert("fieldnorms", Value(opt.fieldnorms));
                o.insert("fast", Value(opt.fast));
                o.insert("stored", Value(opt.stored));
                o.insert("precision", Value(std::string(date_precision_name(opt.precision))));
            } else if constexpr (std::is_same_v<T, FacetOptions>) {
                o.insert("stored", Value(opt.stored));
            } else if constexpr (std::is_same_v<T, BytesOptions>) {
                o.insert("indexed", Value(opt.indexed));
                o.insert("fieldnorms", Value(opt.fieldnorms));
                o.insert("fast", Value(opt.fast));
                o.insert("stored", Value(opt.stored));
            } else if constexpr (std::is_same_v<T, JsonObjectOptions>) {
                o.insert("stored", Value(opt.stored));
                o.insert("indexing", opt.indexing ? indexing_to_json(*opt.indexing) : Value());
                o.insert("fast", fast_text_to_json(opt.fast));
                o.insert("expand_dots_enabled", Value(opt.expand_dots_enabled));
            } else {
                // This last branch takes any type not matched above, which is how IpAddrOptions
                // gets here. A new options type with these same four flags would also compile into
                // it, so it needs a branch of its own if its layout differs.
                o.insert("fast", Value(opt.fast));
                o.insert("stored", Value(opt.stored));
                o.insert("indexed", Value(opt.indexed));
                o.insert("fieldnorms", Value(opt.fieldnorms));
            }
        },
        type.options());
    return o;
}

}  // namespace fendra
