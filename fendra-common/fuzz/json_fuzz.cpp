// Parses arbitrary text with the strict JSON reader: it either fails with a position inside the text or yields a
// value that writes (compact and pretty) and reads back equal; the record rules run over whatever it yields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_record.hpp"
#include "fendra-common/src/json_writer.hpp"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = fendra::json::parse(text, {.max_depth = 32});
    if (!value) {
        check(value.error().line() >= 1 && value.error().column() <= size);
        return 0;
    }
    for (auto style : {fendra::json::Style::Compact, fendra::json::Style::Pretty}) {
        const std::string written = fendra::json::write(*value, style);
        auto back = fendra::json::parse(written, {.max_depth = 32});
        check(back.has_value() && *back == *value);
    }
    constexpr fendra::json::FieldSpec kFields[] = {{"a"}, {"b", fendra::json::Required::Never}};
    (void)fendra::json::read_record(*value, "Fuzz", kFields,
                                    [](std::size_t, const fendra::json::Value& v) -> fendra::json::JsonResult<void> {
                                        if (auto r = fendra::json::read_u32(v); !r) return std::unexpected(r.error());
                                        return {};
                                    });
    return 0;
}
