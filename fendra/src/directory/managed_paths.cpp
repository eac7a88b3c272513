#include "fendra/src/directory/managed_paths.hpp"

#include <cstdio>
#include <string_view>

#include "fendra/src/directory/utf8.hpp"

namespace fendra::directory {
namespace {

void put_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::expected<std::vector<std::string>, std::string> parse_array() {
        skip_blanks();
        if (!take('[')) return fail("expected a JSON array");
        std::vector<std::string> out;
        skip_blanks();
        if (take(']')) return finish(std::move(out));
        for (;;) {
            skip_blanks();
            auto s = parse_string();
            if (!s) return std::unexpected(s.error());
            out.push_back(std::move(*s));
            skip_blanks();
            if (take(']')) return finish(std::move(out));
            if (!take(',')) return fail("expected `,` or `]`");
        }
    }

private:
    std::expected<std::vector<std::string>, std::string> finish(std::vector<std::string> out) {
        skip_blanks();
        if (m_pos != m_text.size()) return fail("trailing characters");
        return out;
    }

    std::unexpected<std::string> fail(const std::string& what) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < m_pos && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return std::unexpected(what + " at line " + std::to_string(line) + " column " + std::to_string(column));
    }

    void skip_blanks() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool take(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    std::expected<unsigned, std::string> hex4() {
        if (m_text.size() - m_pos < 4) return fail("EOF while parsing a string");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else return fail("invalid escape");
        }
        return v;
    }

    static void put_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::expected<std::string, std::string> parse_string() {
        if (!take('"')) return fail("expected a string");
        std::string out;
        for (;;) {
            if (m_pos >= m_text.size()) return fail("EOF while parsing a string");
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) return fail("EOF while parsing a string");
            switch (m_text[m_pos++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::unexpected(cp.error());
                unsigned code = *cp;
                if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone leading surrogate in hex escape");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!take('\\') || !take('u')) return fail("unexpected end of hex escape");
                    auto low = hex4();
                    if (!low) return std::unexpected(low.error());
                    if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                }
                put_utf8(out, code);
                break;
            }
            default: return fail("invalid escape");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, IoError> render_managed_paths(const ManagedPaths& paths) {
    std::string out = "[";
    bool first = true;
    for (const std::string& path : paths) {
        if (!is_valid_utf8(path)) return std::unexpected(IoError(IoErrorKind::InvalidData, "path contains invalid UTF-8 characters"));
        if (!first) out += ',';
        first = false;
        put_json_string(out, path);
    }
    out += "]\n";
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::expected<std::vector<std::string>, std::string> parse_managed_paths(const std::string& text) {
    return Parser(text).parse_array();
}

}  // namespace fendra::directory
