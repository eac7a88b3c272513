/*
 * Builds the engine's error values and renders them as text. Each constructor and factory sets a
 * kind together with the variant alternative that display() and debug() later fetch for that kind,
 * and the whole class depends on this pairing. Lower-level errors enter through converting
 * constructors, while text-only and payload-free kinds have factories. The payload accessors look
 * at the stored alternative, not at the kind, and give null when it is a different one. A new kind
 * needs a case in the name table, in display() and in debug().
 */
#include "fendra/src/error/fendra_error.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {

// The returned view points at a string literal, so it stays valid for the whole run. debug()
// begins its output with this name, so changing an entry changes that text too.
std::string_view fendra_error_kind_name(FendraError::Kind kind) noexcept {
    using K = FendraError::Kind;
    switch (kind) {
        case K::AggregationError: return "AggregationError";
        case K::OpenDirectoryError: return "OpenDirectoryError";
        case K::OpenReadError: return "OpenReadError";
        case K::OpenWriteError: return "OpenWriteError";
        case K::IndexAlreadyExists: return "IndexAlreadyExists";
        case K::LockFailure: return "LockFailure";
        case K::IoError: return "IoError";
        case K::DataCorruption: return "DataCorruption";
        case K::Poisoned: return "Poisoned";
        case K::FieldNotFound: return "FieldNotFound";
        case K::InvalidArgument: return "InvalidArgument";
        case K::ErrorInThread: return "ErrorInThread";
        case K::IndexBuilderMissingArgument: return "IndexBuilderMissingArgument";
        case K::SchemaError: return "SchemaError";
        case K::SystemError: return "SystemError";
        case K::IncompatibleIndex: return "IncompatibleIndex";
        case K::InternalError: return "InternalError";
        case K::DeserializeError: return "DeserializeError";
    }
    // Reached only when the value is none of the enumerators. The switch has no default label,
    // which lets compilers that check enum switches report a kind missing above.
    return "InternalError";
}

// Delegates to the shared constructor below, so both ways in produce the same kind and payload.
FendraError::FendraError(IoError error) : FendraError(share_io_error(std::move(error))) {}
// The pointer must not be null, because display() and debug() dereference it for this kind.
FendraError::FendraError(SharedIoError error) : m_kind(Kind::IoError), m_payload(std::move(error)) {}
FendraError::FendraError(OpenDirectoryError error) : m_kind(Kind::OpenDirectoryError), m_payload(std::move(error)) {}
FendraError::FendraError(OpenReadError error) : m_kind(Kind::OpenReadError), m_payload(std::move(error)) {}
FendraError::FendraError(OpenWriteError error) : m_kind(Kind::OpenWriteError), m_payload(std::move(error)) {}
// Without a message the text ends in the form of an empty optional: a busy lock displays as
// "Failed to acquire Lockfile: LockBusy. None". Use lock_failure() to attach a message.
FendraError::FendraError(LockAcquireError error)
    : m_kind(Kind::LockFailure), m_payload(LockFailurePayload{std::move(error), std::nullopt}) {}
FendraError::FendraError(DataCorruption record) : m_kind(Kind::DataCorruption), m_payload(std::move(record)) {}
FendraError::FendraError(AggregationError error) : m_kind(Kind::AggregationError), m_payload(std::move(error)) {}
FendraError::FendraError(DeserializeError error) : m_kind(Kind::DeserializeError), m_payload(std::move(error)) {}
// Only a reason passed here becomes IncompatibleIndex. One wrapped in an OpenReadError keeps the
// OpenReadError kind, so incompatibility() is null for it and it must be read through
// open_read_error()->reason().
FendraError::FendraError(IncompatibilityReason reason)
    : m_kind(Kind::IncompatibleIndex), m_payload(std::move(reason)) {}
// The parser error is flattened to text, so its own kind cannot be read back afterwards. For
// example, AllButQueryForbidden is stored as "Query is invalid. AllButQueryForbidden", which
// text() then returns.
FendraError::FendraError(const QueryParserError& error)
    : m_kind(Kind::InvalidArgument), m_payload("Query is invalid. " + error.debug()) {}

// The monostate marks a kind without payload. With it stored, every payload accessor returns null.
FendraError FendraError::index_already_exists() { return {Kind::IndexAlreadyExists, std::monostate{}}; }
FendraError FendraError::lock_failure(LockAcquireError error, std::optional<std::string> message) {
    return {Kind::LockFailure, LockFailurePayload{std::move(error), std::move(message)}};
}
FendraError FendraError::poisoned() { return {Kind::Poisoned, std::monostate{}}; }
FendraError FendraError::field_not_found(std::string field) { return {Kind::FieldNotFound, std::move(field)}; }
FendraError FendraError::invalid_argument(std::string text) { return {Kind::InvalidArgument, std::move(text)}; }
FendraError FendraError::error_in_thread(std::string text) { return {Kind::ErrorInThread, std::move(text)}; }
// The argument is copied into an owned string, so the caller's buffer need not outlive the error.
FendraError FendraError::index_builder_missing_argument(std::string_view argument) {
    return {Kind::IndexBuilderMissingArgument, std::string(argument)};
}
FendraError FendraError::schema_error(std::string text) { return {Kind::SchemaError, std::move(text)}; }
FendraError FendraError::system_error(std::string text) { return {Kind::SystemError, std::move(text)}; }
FendraError FendraError::internal_error(std::string text) { return {Kind::InternalError, std::move(text)}; }
// The kind is set by the implicit conversion from DataCorruption on return, not named here.
FendraError FendraError::data_corruption(std::string comment) {
    return DataCorruption::comment_only(std::move(comment));
}
FendraError FendraError::data_corruption_in_file(std::string path, std::string comment) {
    return DataCorruption::in_file(std::move(path), std::move(comment));
}
FendraError FendraError::from_thread_pool_error(std::string pool_error_display) {
    return system_error(std::move(pool_error_display));
}
// For id 7 the stored text is "Failed to lookup Doc #7.", and display() gives "An invalid argument
// was passed: 'Failed to lookup Doc #7.'".
FendraError FendraError::doc_lookup_failed(std::uint32_t doc_id) {
    return invalid_argument("Failed to lookup Doc #" + std::to_string(doc_id) + ".");
}

namespace {

// Puts nothing between the prefix and the opening quote, so a prefix that wants a space must end
// in one. Quotes within the inner text are not escaped.
std::string quoted_in(std::string_view prefix, const std::string& inner) {
    std::string out(prefix);
    out += '\'';
    out += inner;
    out += '\'';
    return out;
}

}  // namespace

// Each case fetches the alternative its kind was built with; std::get throws
// std::bad_variant_access if the two ever disagree. Directory errors and corruption records appear
// in their debug form inside the quotes, while plain string payloads are copied in unchanged.
std::string FendraError::display() const {
    switch (m_kind) {
        case Kind::AggregationError: return std::get<AggregationError>(m_payload).display();
        case Kind::OpenDirectoryError:
            return quoted_in("Failed to open the directory: ", std::get<OpenDirectoryError>(m_payload).debug());
        case Kind::OpenReadError:
            return quoted_in("Failed to open file for read: ", std::get<OpenReadError>(m_payload).debug());
        case Kind::OpenWriteError:
            return quoted_in("Failed to open file for write: ", std::get<OpenWriteError>(m_payload).debug());
        case Kind::IndexAlreadyExists: return "Index already exists";
        case Kind::LockFailure: {
            const auto& lock = std::get<LockFailurePayload>(m_payload);
            return "Failed to acquire Lockfile: " + lock.error.debug() + ". " + debug_optional_text(lock.message);
        }
        // Uses the I/O error's display text, whereas debug() below uses its debug form.
        case Kind::IoError: return quoted_in("An IO error occurred: ", std::get<SharedIoError>(m_payload)->display());
        case Kind::DataCorruption:
            return quoted_in("Data corrupted: ", std::get<DataCorruption>(m_payload).debug());
        case Kind::Poisoned: return "A thread holding the locked panicked and poisoned the lock";
        case Kind::FieldNotFound: return quoted_in("The field does not exist: ", std::get<std::string>(m_payload));
        case Kind::InvalidArgument:
            return quoted_in("An invalid argument was passed: ", std::get<std::string>(m_payload));
        case Kind::ErrorInThread:
            return quoted_in("An error occurred in a thread: ", std::get<std::string>(m_payload));
        case Kind::IndexBuilderMissingArgument:
            return quoted_in("Missing required index builder argument when open/create index: ",
                             std::get<std::string>(m_payload));
        case Kind::SchemaError: return quoted_in("Schema error: ", std::get<std::string>(m_payload));
        case Kind::SystemError: return quoted_in("System error.", std::get<std::string>(m_payload));
        // The reason's text is the complete message, so it gets neither prefix nor quotes.
        case Kind::IncompatibleIndex: return std::get<IncompatibilityReason>(m_payload).text();
        case Kind::InternalError: return quoted_in("Internal error: ", std::get<std::string>(m_payload));
        case Kind::DeserializeError:
            return "Deserialize error: " + std::get<DeserializeError>(m_payload).display();
    }
    return {};
}

std::string FendraError::debug() const {
    std::string out(fendra_error_kind_name(m_kind));
    std::string inner;
    switch (m_kind) {
        case Kind::IndexAlreadyExists:
        // Returning early keeps an empty pair of parentheses off the names of kinds without
        // payload.
        case Kind::Poisoned: return out;
        case Kind::AggregationError: inner = std::get<AggregationError>(m_payload).debug(); break;
        case Kind::OpenDirectoryError: inner = std::get<OpenDirectoryError>(m_payload).debug(); break;
        case Kind::OpenReadError: inner = std::get<OpenReadError>(m_payload).debug(); break;
        case Kind::OpenWriteError: inner = std::get<OpenWriteError>(m_payload).debug(); break;
        case Kind::LockFailure: {
            const auto& lock = std::get<LockFailurePayload>(m_payload);
            inner = lock.error.debug() + ", " + debug_optional_text(lock.message);
            break;
        }
        case Kind::IoError: inner = std::get<SharedIoError>(m_payload)->debug(); break;
        case Kind::DataCorruption: inner = std::get<DataCorruption>(m_payload).debug(); break;
        case Kind::IncompatibleIndex: inner = std::get<IncompatibilityReason>(m_payload).text(); break;
        case Kind::DeserializeError: inner = std::get<DeserializeError>(m_payload).debug(); break;
        case Kind::FieldNotFound:
        case Kind::InvalidArgument:
        case Kind::ErrorInThread:
        case Kind::IndexBuilderMissingArgument:
        case Kind::SchemaError:
        case Kind::SystemError:
        // String payloads are debug-quoted here but raw in display(): a missing field called title
        // gives FieldNotFound("title") here and "The field does not exist: 'title'" there.
        case Kind::InternalError: inner = debug_quoted(std::get<std::string>(m_payload)); break;
    }
    out += '(';
    out += inner;
    out += ')';
    return out;
}

// Non-null for the seven kinds that share the string case in debug(). Like the other pointers
// returned below, it refers into this object's payload, so it must not be used after the error is
// destroyed or assigned to.
const std::string* FendraError::text() const noexcept { return std::get_if<std::string>(&m_payload); }

// Finds only the payload of the IoError kind. An I/O error held by a directory or lock error is
// not searched for; reach it through that error, as in open_read_error()->io().
const IoError* FendraError::io_error() const noexcept {
    const auto* p = std::get_if<SharedIoError>(&m_payload);
    return p ? p->get() : nullptr;
}

// Returns a counted reference rather than a raw pointer, so the I/O error can outlive this
// FendraError.
SharedIoError FendraError::shared_io_error() const noexcept {
    const auto* p = std::get_if<SharedIoError>(&m_payload);
    return p ? *p : nullptr;
}

const DataCorruption* FendraError::data_corruption_record() const noexcept {
    return std::get_if<DataCorruption>(&m_payload);
}
const OpenReadError* FendraError::open_read_error() const noexcept { return std::get_if<OpenReadError>(&m_payload); }
const OpenWriteError* FendraError::open_write_error() const noexcept {
    return std::get_if<OpenWriteError>(&m_payload);
}
const OpenDirectoryError* FendraError::open_directory_error() const noexcept {
    return std::get_if<OpenDirectoryError>(&m_payload);
}
const LockAcquireError* FendraError::lock_error() const noexcept {
    const auto* p = std::get_if<LockFailurePayload>(&m_payload);
    return p ? &p->error : nullptr;
}
// Two levels of absence: a null pointer means this is not a lock failure, while a pointer to an
// empty optional means a lock failure that came without a message.
const std::optional<std::string>* FendraError::lock_message() const noexcept {
    const auto* p = std::get_if<LockFailurePayload>(&m_payload);
    return p ? &p->message : nullptr;
}
const IncompatibilityReason* FendraError::incompatibility() const noexcept {
    return std::get_if<IncompatibilityReason>(&m_payload);
}
const AggregationError* FendraError::aggregation_error() const noexcept {
    return std::get_if<AggregationError>(&m_payload);
}
const DeserializeError* FendraError::deserialize_error() const noexcept {
    return std::get_if<DeserializeError>(&m_payload);
}

}  // namespace fendra
