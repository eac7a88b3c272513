// Reading the footer record (and the version inside it) with the engine's JSON record rules: object or array
// form, unknown keys skipped, duplicate and missing fields named, every number a u32.
#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_record.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/footer.hpp"

namespace fendra::directory {
namespace {

json::JsonResult<Version> read_version(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"major"}, {"minor"}, {"patch"}, {"index_format_version"}};
    Version version;
    std::uint32_t* slots[] = {&version.major, &version.minor, &version.patch, &version.index_format_version};
    TRY(json::read_record(value, "Version", kFields, [&](std::size_t field, const json::Value& v) -> json::JsonResult<void> {
        *slots[field] = TRY(json::read_u32(v));
        return {};
    }));
    return version;
}

json::JsonResult<Footer> read_footer(const json::Value& value) {
    // "file" came later: files written before it have none, and it is absent from a two-element array.
    static constexpr json::FieldSpec kFields[] = {{"version"}, {"crc"}, {"file", json::Required::Never}};
    Footer footer;
    TRY(json::read_record(value, "Footer", kFields, [&](std::size_t field, const json::Value& v) -> json::JsonResult<void> {
        if (field == 0) {
            footer.version = TRY(read_version(v));
        } else if (field == 1) {
            footer.crc = TRY(json::read_u32(v));
        } else {
            footer.file = TRY(json::read_string(v));
        }
        return {};
    }));
    return footer;
}

}  // namespace

std::string footer_to_json(const Footer& footer) {
    std::string out = "{\"version\":" + version_to_json(footer.version) + ",\"crc\":" + std::to_string(footer.crc);
    if (footer.file) {
        out += ",\"file\":";
        json::write_string(out, *footer.file);
    }
    return out + "}";
}

std::expected<Footer, std::string> footer_from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(value.error().display());
    auto footer = read_footer(*value);
    if (!footer) return std::unexpected(footer.error().display());
    return *footer;
}

}  // namespace fendra::directory
