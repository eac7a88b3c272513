#pragma once
// Error kinds of the directory layer. Their debug forms are part of user-visible engine error texts, so the
// renderings follow one rule: a variant with one value is `Name(value)`, one with named fields is
// `Name { field: value, other: value }`, one without values is `Name`; paths render quoted with `\` and `"` escaped.
#include <memory>
#include <string>
#include <string_view>

#include "fendra/src/directory/pending_common.hpp"
#include "fendra/src/directory/version.hpp"

namespace fendra::directory {

using SharedIoError = std::shared_ptr<const IoError>;

[[nodiscard]] std::string path_debug_form(std::string_view path);
[[nodiscard]] std::string io_error_debug_form(const IoError& error);

struct IncompatibilityReason {
    enum class Kind { CompressorMismatch, VersionMismatch };
    Kind kind = Kind::VersionMismatch;
    Version library_version;
    Version index_version;
    std::string library_compressor;
    std::string index_compressor;

    static IncompatibilityReason version_mismatch(Version library, Version index);
    static IncompatibilityReason compressor_mismatch(std::string library, std::string index);
    // The debug form is the advice text, shown wherever the reason is.
    [[nodiscard]] std::string debug_form() const;
};

struct OpenDirectoryError {
    enum class Kind { DoesNotExist, NotADirectory, FailedToCreateTempDir, IoError };
    Kind kind;
    std::string path;
    SharedIoError io_error;

    static OpenDirectoryError does_not_exist(std::string path) { return {Kind::DoesNotExist, std::move(path), {}}; }
    static OpenDirectoryError not_a_directory(std::string path) { return {Kind::NotADirectory, std::move(path), {}}; }
    static OpenDirectoryError io(IoError error, std::string path);
    [[nodiscard]] std::string debug_form() const;
};

struct OpenReadError {
    enum class Kind { FileDoesNotExist, IoError, IncompatibleIndex };
    Kind kind;
    std::string path;
    SharedIoError io_error;
    IncompatibilityReason reason;

    static OpenReadError file_does_not_exist(std::string path) { return {Kind::FileDoesNotExist, std::move(path), {}, {}}; }
    static OpenReadError io(IoError error, std::string path);
    static OpenReadError incompatible(IncompatibilityReason reason) { return {Kind::IncompatibleIndex, {}, {}, std::move(reason)}; }
    [[nodiscard]] std::string debug_form() const;
};

struct OpenWriteError {
    enum class Kind { FileAlreadyExists, IoError };
    Kind kind;
    std::string path;
    SharedIoError io_error;

    static OpenWriteError file_already_exists(std::string path) { return {Kind::FileAlreadyExists, std::move(path), {}}; }
    static OpenWriteError io(IoError error, std::string path);
    [[nodiscard]] std::string debug_form() const;
};

struct FileDeleteError {
    enum class Kind { FileDoesNotExist, IoError };
    Kind kind;
    std::string path;
    SharedIoError io_error;

    static FileDeleteError file_does_not_exist(std::string path) { return {Kind::FileDoesNotExist, std::move(path), {}}; }
    static FileDeleteError io(IoError error, std::string path);
    [[nodiscard]] std::string debug_form() const;
};

struct LockAcquireError {
    enum class Kind { LockBusy, IoError };
    Kind kind;
    SharedIoError io_error;

    static LockAcquireError busy() { return {Kind::LockBusy, {}}; }
    static LockAcquireError io(IoError error);
    [[nodiscard]] std::string debug_form() const;
};

}  // namespace fendra::directory
