/*
 * Maps I/O error kinds and errno values to IoError values and renders them as text. Two switch
 * tables give a kind its name and its lower-case description, and a third turns an errno into a
 * kind for from_errno, which also keeps the code itself. display() and debug() test the OS code
 * first and the message flag second, so those two fields decide which form comes out.
 */
#include "fendra-common/src/io_error.hpp"

#include <cerrno>
#include <cstring>

#include "fendra-common/src/debug_text.hpp"

namespace fendra {

std::string_view io_error_kind_name(IoErrorKind kind) noexcept {
    switch (kind) {
        case IoErrorKind::NotFound: return "NotFound";
        case IoErrorKind::PermissionDenied: return "PermissionDenied";
        case IoErrorKind::AlreadyExists: return "AlreadyExists";
        case IoErrorKind::WouldBlock: return "WouldBlock";
        case IoErrorKind::InvalidInput: return "InvalidInput";
        case IoErrorKind::InvalidData: return "InvalidData";
        case IoErrorKind::TimedOut: return "TimedOut";
        case IoErrorKind::WriteZero: return "WriteZero";
        case IoErrorKind::Interrupted: return "Interrupted";
        case IoErrorKind::Unsupported: return "Unsupported";
        case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
        case IoErrorKind::OutOfMemory: return "OutOfMemory";
        case IoErrorKind::Other: return "Other";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind. This return serves values outside the enumeration, such as one cast from an
    // integer.
    return "Other";
}

std::string_view io_error_kind_description(IoErrorKind kind) noexcept {
    switch (kind) {
        case IoErrorKind::NotFound: return "entity not found";
        case IoErrorKind::PermissionDenied: return "permission denied";
        case IoErrorKind::AlreadyExists: return "entity already exists";
        case IoErrorKind::WouldBlock: return "operation would block";
        case IoErrorKind::InvalidInput: return "invalid input parameter";
        case IoErrorKind::InvalidData: return "invalid data";
        case IoErrorKind::TimedOut: return "timed out";
        case IoErrorKind::WriteZero: return "write zero";
        case IoErrorKind::Interrupted: return "operation interrupted";
        case IoErrorKind::Unsupported: return "unsupported";
        case IoErrorKind::UnexpectedEof: return "unexpected end of file";
        case IoErrorKind::OutOfMemory: return "out of memory";
        case IoErrorKind::Other: return "other error";
    }
    return "other error";
}

namespace {

IoErrorKind kind_of_errno(int code) {
    switch (code) {
        case ENOENT: return IoErrorKind::NotFound;
        case EACCES:
        case EPERM: return IoErrorKind::PermissionDenied;
        case EEXIST: return IoErrorKind::AlreadyExists;
        // EWOULDBLOCK equals EAGAIN on Linux, so a second case label for it would not compile
        // there.
        case EAGAIN: return IoErrorKind::WouldBlock;
        case EINVAL: return IoErrorKind::InvalidInput;
        case ETIMEDOUT: return IoErrorKind::TimedOut;
        case EINTR: return IoErrorKind::Interrupted;
        case ENOSYS:
        case EOPNOTSUPP: return IoErrorKind::Unsupported;
        case ENOMEM: return IoErrorKind::OutOfMemory;
        default: return IoErrorKind::Other;
    }
}

}  // namespace

IoError::IoError(IoErrorKind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

// The flag, not an empty m_message, marks a bare kind: IoError(kind, "") still counts as having a
// message and displays as an empty string.
IoError::IoError(IoErrorKind kind) : m_kind(kind), m_has_message(false) {}

IoError IoError::from_errno(int code) {
    // The text is copied into m_message at once, because strerror may reuse its buffer on a later
    // call.
    IoError error(kind_of_errno(code), std::strerror(code));
    error.m_os_code = code;
    return error;
}

std::string IoError::display() const {
    // An OS error also has its message flag set, so without this test first the number would be
    // lost. ENOENT on Linux gives "No such file or directory (os error 2)".
    if (m_os_code) return m_message + " (os error " + std::to_string(*m_os_code) + ")";
    if (!m_has_message) return std::string(io_error_kind_description(m_kind));
    return m_message;
}

std::string IoError::debug() const {
    std::string out;
    if (m_os_code) {
        out = "Os { code: " + std::to_string(*m_os_code) + ", kind: ";
        out += io_error_kind_name(m_kind);
        out += ", message: ";
        append_debug_quoted(out, m_message);
        out += " }";
        return out;
    }
    if (!m_has_message) {
        out = "Kind(";
        out += io_error_kind_name(m_kind);
        out += ')';
        return out;
    }
    out = "Custom { kind: ";
    out += io_error_kind_name(m_kind);
    out += ", error: ";
    append_debug_quoted(out, m_message);
    out += " }";
    return out;
}

}  // namespace fendra
