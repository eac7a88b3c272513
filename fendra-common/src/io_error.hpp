#pragma once
// IoError: the I/O and decode error value of the engine's companion libraries (common, bitpacker, fst, sstable,
// columnar), which cannot depend on the engine itself. The engine's FendraError converts from it implicitly, so
// TRY() passes an IoError up through a function returning std::expected<T, FendraError>.
//
//   return std::unexpected(IoError::invalid_data("Reach end of buffer while reading VInt"));
//   return std::unexpected(IoError::from_errno(errno));
//
// display(): the message ("failed to fill whole buffer"; for an OS error, the system's text and "(os error N)").
// debug(): `Custom { kind: InvalidData, error: "..." }`, `Os { code: 2, kind: NotFound, message: "..." }`, or
// `Kind(UnexpectedEof)` for a bare kind.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace fendra {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
};

// The kind's name as debug forms show it ("InvalidData").
[[nodiscard]] std::string_view io_error_kind_name(IoErrorKind kind) noexcept;
// A short lower-case description used when an error carries no message ("unexpected end of file").
[[nodiscard]] std::string_view io_error_kind_description(IoErrorKind kind) noexcept;

class IoError {
public:
    // An error with a message of our own.
    IoError(IoErrorKind kind, std::string message);
    // An error that is only a kind (no message).
    explicit IoError(IoErrorKind kind);

    // An operating-system error from an errno value; its kind is derived from the code.
    [[nodiscard]] static IoError from_errno(int code);

    [[nodiscard]] static IoError invalid_data(std::string message) { return {IoErrorKind::InvalidData, std::move(message)}; }
    [[nodiscard]] static IoError invalid_input(std::string message) { return {IoErrorKind::InvalidInput, std::move(message)}; }
    [[nodiscard]] static IoError unexpected_eof(std::string message) { return {IoErrorKind::UnexpectedEof, std::move(message)}; }
    [[nodiscard]] static IoError other(std::string message) { return {IoErrorKind::Other, std::move(message)}; }
    // The text every short fixed-size read reports.
    [[nodiscard]] static IoError fill_whole_buffer() { return unexpected_eof("failed to fill whole buffer"); }

    [[nodiscard]] IoErrorKind kind() const noexcept { return m_kind; }
    [[nodiscard]] std::optional<int> os_code() const noexcept { return m_os_code; }
    // The message as given (the system's text for an OS error; empty for a bare kind).
    [[nodiscard]] const std::string& message() const noexcept { return m_message; }

    [[nodiscard]] std::string display() const;
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    IoErrorKind m_kind;
    std::optional<int> m_os_code;
    std::string m_message;
    bool m_has_message = true;
};

template <typename T>
using IoResult = std::expected<T, IoError>;

}  // namespace fendra
