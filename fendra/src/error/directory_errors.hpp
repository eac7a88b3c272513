/*
 * These value types say why an operation on a directory, file or lock failed, each as a kind tag
 * plus fields that only some kinds use. A static factory for each failure takes the data that
 * belongs to it, and debug() or text() renders the value. The accessors do not check the kind, so
 * a caller reads kind() first and then the matching field. An IncompatibilityReason can travel
 * inside an OpenReadError or go into a FendraError directly.
 */
#pragma once
// The directory layer's error kinds, carried inside FendraError's OpenDirectoryError / OpenReadError /
// OpenWriteError / LockFailure, and IncompatibilityReason (why a file's footer cannot be read by this build).
// Directories produce them; FendraError converts from each implicitly. Only their debug forms are ever shown:
//   FileDoesNotExist("meta.json")
//   IoError { io_error: Os { code: 13, kind: PermissionDenied, message: "..." }, filepath: "a.idx" }
//   LockBusy
// I/O errors inside are shared (copying an error is cheap).
#include <cstdint>
#include <memory>
#include <string>

#include "fendra-common/src/io_error.hpp"

namespace fendra {

using SharedIoError = std::shared_ptr<const IoError>;
// FendraError's constructor from a plain IoError goes through this function, so plain and already
// shared errors end up as the same payload type.
[[nodiscard]] SharedIoError share_io_error(IoError error);

// Why an index file cannot be read by this build of the engine.
class IncompatibilityReason {
public:
    enum class Kind { CompressorMismatch, VersionMismatch };

    // All four numbers have the same type, so a swapped pair still compiles: first the library's
    // format version, then the index's format version, then the index's major and minor.
    [[nodiscard]] static IncompatibilityReason version_mismatch(std::uint32_t library_format_version,
                                                                std::uint32_t index_format_version,
                                                                std::uint32_t index_major, std::uint32_t index_minor);
    [[nodiscard]] static IncompatibilityReason compressor_mismatch(std::string library_compressor,
                                                                   std::string index_compressor);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The reason's text; it is also its debug form, and the whole text of FendraError::IncompatibleIndex.
    [[nodiscard]] std::string text() const;

    // Compares every field, including those the kind does not use.
    friend bool operator==(const IncompatibilityReason&, const IncompatibilityReason&) = default;

private:
    // A default-made reason is a version mismatch with zero numbers and empty names. These
    // initialisers let OpenReadError, which holds a reason by value whatever its kind, be built
    // without one.
    Kind m_kind = Kind::VersionMismatch;
    std::uint32_t m_library_format = 0;
    std::uint32_t m_index_format = 0;
    std::uint32_t m_index_major = 0;
    std::uint32_t m_index_minor = 0;
    std::string m_library_compressor;
    std::string m_index_compressor;
};

class OpenDirectoryError {
public:
    // The enum is scoped, so its IoError enumerator does not hide the IoError type that the
    // factories below take.
    enum class Kind { DoesNotExist, NotADirectory, FailedToCreateTempDir, IoError };
    [[nodiscard]] static OpenDirectoryError does_not_exist(std::string path);
    [[nodiscard]] static OpenDirectoryError not_a_directory(std::string path);
    // Takes no path, unlike the other factories here, so the I/O error is the only detail the
    // caller can supply.
    [[nodiscard]] static OpenDirectoryError failed_to_create_temp_dir(IoError error);
    [[nodiscard]] static OpenDirectoryError io_error(IoError error, std::string directory_path);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] const SharedIoError& io() const noexcept { return m_io; }
    [[nodiscard]] std::string debug() const;

private:
    Kind m_kind = Kind::DoesNotExist;
    std::string m_path;
    // Null in a default-made error, so test kind() before dereferencing what io() returns.
    SharedIoError m_io;
};

class OpenReadError {
public:
    enum class Kind { FileDoesNotExist, IoError, IncompatibleIndex };
    [[nodiscard]] static OpenReadError file_does_not_exist(std::string path);
    [[nodiscard]] static OpenReadError io_error(IoError error, std::string filepath);
    [[nodiscard]] static OpenReadError incompatible_index(IncompatibilityReason reason);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] const SharedIoError& io() const noexcept { return m_io; }
    // Returns a reference whatever the kind is. Read it only when kind() is IncompatibleIndex,
    // since a default-made reason looks like a version mismatch of 0 against 0.
    [[nodiscard]] const IncompatibilityReason& reason() const noexcept { return m_reason; }
    [[nodiscard]] std::string debug() const;

private:
    Kind m_kind = Kind::FileDoesNotExist;
    std::string m_path;
    SharedIoError m_io;
    IncompatibilityReason m_reason;
};

class OpenWriteError {
public:
    enum class Kind { FileAlreadyExists, IoError };
    [[nodiscard]] static OpenWriteError file_already_exists(std::string path);
    [[nodiscard]] static OpenWriteError io_error(IoError error, std::string filepath);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] const SharedIoError& io() const noexcept { return m_io; }
    [[nodiscard]] std::string debug() const;

private:
    Kind m_kind = Kind::FileAlreadyExists;
    std::string m_path;
    SharedIoError m_io;
};

// FendraError has no constructor that takes this type, so a caller that must return a FendraError
// has to choose a kind and convert it explicitly.
class FileDeleteError {
public:
    enum class Kind { FileDoesNotExist, IoError };
    [[nodiscard]] static FileDeleteError file_does_not_exist(std::string path);
    [[nodiscard]] static FileDeleteError io_error(IoError error, std::string filepath);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] const SharedIoError& io() const noexcept { return m_io; }
    [[nodiscard]] std::string debug() const;

private:
    Kind m_kind = Kind::FileDoesNotExist;
    std::string m_path;
    SharedIoError m_io;
};

// A busy lock is a kind of its own, created without an I/O error, so callers can tell contention
// from a failed system operation by kind() alone. No path is kept here.
class LockAcquireError {
public:
    enum class Kind { LockBusy, IoError };
    [[nodiscard]] static LockAcquireError lock_busy();
    [[nodiscard]] static LockAcquireError io_error(IoError error);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const SharedIoError& io() const noexcept { return m_io; }
    // "LockBusy" or "IoError(<io debug>)".
    [[nodiscard]] std::string debug() const;

private:
    Kind m_kind = Kind::LockBusy;
    SharedIoError m_io;
};

}  // namespace fendra
