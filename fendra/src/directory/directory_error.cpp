/*
 * Builds the directory layer's error values and renders them as text. Factories set a kind and the
 * fields that go with it, and leave the others empty. The debug forms choose their wording by
 * kind, so kind must be set correctly before any other field is read. I/O causes are held through
 * shared pointers and rendered by one helper, and paths go through one quoting function.
 */
#include "fendra/src/directory/directory_error.hpp"

namespace fendra::directory {

// Escapes the backslash and the double quote and copies other bytes as they are, so a"b becomes
// "a\"b" with the outer quotes included. An empty path renders as two quotes.
std::string path_debug_form(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string io_error_debug_form(const IoError& error) { return error.debug_form(); }

namespace {
// Errors without an I/O cause hold a null pointer, so it is tested before being dereferenced.
std::string shared_io(const SharedIoError& e) { return e ? io_error_debug_form(*e) : std::string("None"); }
}  // namespace

// Leaves both compressor names empty; debug_form does not read them for this kind.
IncompatibilityReason IncompatibilityReason::version_mismatch(Version library, Version index) {
    IncompatibilityReason r;
    r.kind = Kind::VersionMismatch;
    r.library_version = library;
    r.index_version = index;
    return r;
}

IncompatibilityReason IncompatibilityReason::compressor_mismatch(std::string library, std::string index) {
    IncompatibilityReason r;
    r.kind = Kind::CompressorMismatch;
    r.library_compressor = std::move(library);
    r.index_compressor = std::move(index);
    return r;
}

std::string IncompatibilityReason::debug_form() const {
    if (kind == Kind::CompressorMismatch) {
        // The index's compressor appears twice because the advice is to rebuild the library to
        // match the existing index.
        return "Library was compiled with " + path_debug_form(library_compressor) +
               " compression, index was compressed with " + path_debug_form(index_compressor) +
               ". Change the feature flag to " + path_debug_form(index_compressor) + " and rebuild the library";
    }
    // Used twice below. An index of format 6 written by version 0.24 would yield "compatible with
    // index format 6 (e.g. 0.24.x)".
    const std::string index_format = std::to_string(index_version.index_format_version);
    return "Library version: " + std::to_string(library_version.index_format_version) + ", index version: " +
           index_format + ". Change fendra to a version compatible with index format " + index_format + " (e.g. " +
           std::to_string(index_version.major) + "." + std::to_string(index_version.minor) +
           ".x) and rebuild your project.";
}

OpenDirectoryError OpenDirectoryError::io(IoError error, std::string path) {
    // Moves the error into shared, immutable storage, so copies of this value refer to the same
    // IoError instead of duplicating it.
    return {Kind::IoError, std::move(path), std::make_shared<const IoError>(std::move(error))};
}

std::string OpenDirectoryError::debug_form() const {
    switch (kind) {
    case Kind::DoesNotExist: return "DoesNotExist(" + path_debug_form(path) + ")";
    case Kind::NotADirectory: return "NotADirectory(" + path_debug_form(path) + ")";
    case Kind::FailedToCreateTempDir: return "FailedToCreateTempDir(" + shared_io(io_error) + ")";
    case Kind::IoError:
        return "IoError { io_error: " + shared_io(io_error) + ", directory_path: " + path_debug_form(path) + " }";
    }
    // Reached only if kind holds a value outside the enumerators, as each case above returns.
    return {};
}

OpenReadError OpenReadError::io(IoError error, std::string path) {
    // The last initializer leaves reason at its default, which debug_form ignores for an I/O
    // error.
    return {Kind::IoError, std::move(path), std::make_shared<const IoError>(std::move(error)), {}};
}

std::string OpenReadError::debug_form() const {
    switch (kind) {
    case Kind::FileDoesNotExist: return "FileDoesNotExist(" + path_debug_form(path) + ")";
    case Kind::IoError: return "IoError { io_error: " + shared_io(io_error) + ", filepath: " + path_debug_form(path) + " }";
    // No path is printed here, and the matching factory leaves it empty; the reason's advice text
    // stands alone.
    case Kind::IncompatibleIndex: return "IncompatibleIndex(" + reason.debug_form() + ")";
    }
    return {};
}

OpenWriteError OpenWriteError::io(IoError error, std::string path) {
    return {Kind::IoError, std::move(path), std::make_shared<const IoError>(std::move(error))};
}

std::string OpenWriteError::debug_form() const {
    if (kind == Kind::FileAlreadyExists) return "FileAlreadyExists(" + path_debug_form(path) + ")";
    // With two kinds, whatever is not FileAlreadyExists is the I/O case, so a third kind would
    // need its own branch before this line.
    return "IoError { io_error: " + shared_io(io_error) + ", filepath: " + path_debug_form(path) + " }";
}

FileDeleteError FileDeleteError::io(IoError error, std::string path) {
    return {Kind::IoError, std::move(path), std::make_shared<const IoError>(std::move(error))};
}

std::string FileDeleteError::debug_form() const {
    if (kind == Kind::FileDoesNotExist) return "FileDoesNotExist(" + path_debug_form(path) + ")";
    return "IoError { io_error: " + shared_io(io_error) + ", filepath: " + path_debug_form(path) + " }";
}

// Takes no path, unlike the other io factories, so the error does not say which lock failed.
LockAcquireError LockAcquireError::io(IoError error) {
    return {Kind::IoError, std::make_shared<const IoError>(std::move(error))};
}

std::string LockAcquireError::debug_form() const {
    if (kind == Kind::LockBusy) return "LockBusy";
    // With the cause as its single value, this variant uses parentheses rather than named fields.
    return "IoError(" + shared_io(io_error) + ")";
}

}  // namespace fendra::directory
