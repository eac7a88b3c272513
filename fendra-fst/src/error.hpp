#pragma once
// FstError: everything that can go wrong when a transducer image is opened, built or read.
//
// The texts of the version, format, duplicate-key and out-of-order-key kinds are fixed: callers up the stack show
// them to users and tests compare them. `corrupt` is raised by readers that found an image which passed the opening
// checks but holds a node that cannot be decoded inside the image; `io` carries a byte sink's own error text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/utf8.hpp"

namespace fendra::fst {

enum class FstErrorKind {
    version,
    format,
    duplicate_key,
    out_of_order_key,
    corrupt,
    io,
};

class FstError {
public:
    FstError(FstErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    [[nodiscard]] static FstError version(std::uint64_t expected, std::uint64_t got);
    [[nodiscard]] static FstError format();
    [[nodiscard]] static FstError duplicate_key(std::span<const std::uint8_t> key);
    [[nodiscard]] static FstError out_of_order_key(std::span<const std::uint8_t> key,
                                                   std::span<const std::uint8_t> previous);
    // A node at `address` that does not decode inside the image.
    [[nodiscard]] static FstError corrupt_node(std::uint64_t address);
    // A byte sink's error, kept whole so that callers can pass its kind on.
    [[nodiscard]] static FstError io(IoError error) {
        FstError e(FstErrorKind::io, error.display());
        e.m_io = std::move(error);
        return e;
    }

    [[nodiscard]] FstErrorKind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }
    // The sink's own error, for kind io.
    [[nodiscard]] const std::optional<IoError>& io_error() const noexcept { return m_io; }

    friend bool operator==(const FstError&, const FstError&) = default;

private:
    FstErrorKind m_kind;
    std::string m_message;
    std::optional<IoError> m_io;
};

// How a key appears in error texts: its UTF-8 text when the bytes are valid UTF-8, else "[104, 255]".
[[nodiscard]] std::string format_key(std::span<const std::uint8_t> key);

// Strict UTF-8 validity: the engine's one rule.
using fendra::is_valid_utf8;

}  // namespace fendra::fst
