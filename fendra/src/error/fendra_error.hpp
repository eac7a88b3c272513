#pragma once
// FendraError: the one error value at the engine's boundary, and FendraResult<T> = std::expected<T, FendraError>.
//
// Kinds in declared order (the order is the kind's number). display() is the engine's English text, the only way an
// engine error becomes text for callers outside the engine (the local index shows it to the user unchanged):
//   IndexAlreadyExists  -> "Index already exists"
//   SystemError("x")    -> "System error.'x'"
//   DataCorruption      -> "Data corrupted: 'Data corruption (in file `\"meta.json\"`): Bad footer.'"
// debug() is the kind's name with its payload's debug form: "LockFailure(LockBusy, None)".
//
// Implicit conversions (so TRY() propagates lower errors): IoError -> IoError kind (shared); the directory's
// OpenDirectoryError / OpenReadError / OpenWriteError; LockAcquireError -> LockFailure without a message;
// DataCorruption; AggregationError; DeserializeError; IncompatibilityReason -> IncompatibleIndex;
// QueryParserError -> InvalidArgument "Query is invalid. <debug>".
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/error/aggregation_error.hpp"
#include "fendra/src/error/data_corruption.hpp"
#include "fendra/src/error/deserialize_error.hpp"
#include "fendra/src/error/directory_errors.hpp"
#include "fendra/src/error/query_parser_error.hpp"

namespace fendra {

class FendraError {
public:
    enum class Kind : std::uint8_t {
        AggregationError,
        OpenDirectoryError,
        OpenReadError,
        OpenWriteError,
        IndexAlreadyExists,
        LockFailure,
        IoError,
        DataCorruption,
        Poisoned,
        FieldNotFound,
        InvalidArgument,
        ErrorInThread,
        IndexBuilderMissingArgument,
        SchemaError,
        SystemError,
        IncompatibleIndex,
        InternalError,
        DeserializeError,
    };

    // Conversions (implicit on purpose: TRY() and `return std::unexpected(lower_error)` rely on them).
    FendraError(IoError error);                    // NOLINT
    FendraError(SharedIoError error);              // NOLINT
    FendraError(OpenDirectoryError error);         // NOLINT
    FendraError(OpenReadError error);              // NOLINT
    FendraError(OpenWriteError error);             // NOLINT
    FendraError(LockAcquireError error);           // NOLINT
    FendraError(DataCorruption record);            // NOLINT
    FendraError(AggregationError error);           // NOLINT
    FendraError(DeserializeError error);           // NOLINT
    FendraError(IncompatibilityReason reason);     // NOLINT
    FendraError(const QueryParserError& error);    // NOLINT

    [[nodiscard]] static FendraError index_already_exists();
    [[nodiscard]] static FendraError lock_failure(LockAcquireError error, std::optional<std::string> message);
    [[nodiscard]] static FendraError poisoned();
    [[nodiscard]] static FendraError field_not_found(std::string field);
    [[nodiscard]] static FendraError invalid_argument(std::string text);
    [[nodiscard]] static FendraError error_in_thread(std::string text);
    [[nodiscard]] static FendraError index_builder_missing_argument(std::string_view argument);
    [[nodiscard]] static FendraError schema_error(std::string text);
    [[nodiscard]] static FendraError system_error(std::string text);
    [[nodiscard]] static FendraError internal_error(std::string text);
    [[nodiscard]] static FendraError data_corruption(std::string comment);
    [[nodiscard]] static FendraError data_corruption_in_file(std::string path, std::string comment);
    // A failure to build a pool of worker threads: SystemError with the pool error's display text.
    [[nodiscard]] static FendraError from_thread_pool_error(std::string pool_error_display);
    // A document id the document store cannot place: InvalidArgument "Failed to lookup Doc #<id>.".
    [[nodiscard]] static FendraError doc_lookup_failed(std::uint32_t doc_id);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] std::string display() const;
    [[nodiscard]] std::string debug() const;

    // Payload access; nullptr when the kind carries another payload.
    [[nodiscard]] const std::string* text() const noexcept;  // the string kinds
    [[nodiscard]] const IoError* io_error() const noexcept;
    [[nodiscard]] SharedIoError shared_io_error() const noexcept;
    [[nodiscard]] const DataCorruption* data_corruption_record() const noexcept;
    [[nodiscard]] const OpenReadError* open_read_error() const noexcept;
    [[nodiscard]] const OpenWriteError* open_write_error() const noexcept;
    [[nodiscard]] const OpenDirectoryError* open_directory_error() const noexcept;
    [[nodiscard]] const LockAcquireError* lock_error() const noexcept;
    [[nodiscard]] const std::optional<std::string>* lock_message() const noexcept;
    [[nodiscard]] const IncompatibilityReason* incompatibility() const noexcept;
    [[nodiscard]] const AggregationError* aggregation_error() const noexcept;
    [[nodiscard]] const DeserializeError* deserialize_error() const noexcept;

private:
    struct LockFailurePayload {
        LockAcquireError error;
        std::optional<std::string> message;
    };
    using Payload = std::variant<std::monostate, std::string, SharedIoError, OpenDirectoryError, OpenReadError,
                                 OpenWriteError, LockFailurePayload, DataCorruption, AggregationError,
                                 IncompatibilityReason, DeserializeError>;

    FendraError(Kind kind, Payload payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    Payload m_payload;
};

// The kind's name as debug forms show it ("IndexAlreadyExists").
[[nodiscard]] std::string_view fendra_error_kind_name(FendraError::Kind kind) noexcept;

template <typename T>
using FendraResult = std::expected<T, FendraError>;

}  // namespace fendra
