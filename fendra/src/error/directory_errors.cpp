/*
 * Builds and prints the failures of opening, writing, deleting and locking, along with the reasons
 * an index is incompatible. Each I/O factory passes its error through share_io_error, so copies of
 * the outer error share one IoError. The debug methods choose by kind between two helpers: single
 * for a case with one payload, io_with_path for an I/O error that also names a path. An
 * IncompatibilityReason travels inside OpenReadError and supplies its own text.
 */
#include "fendra/src/error/directory_errors.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {
namespace {

// The payload goes in unchanged, so callers quote it beforehand: FileDoesNotExist and "a.idx" with
// its quotes give FileDoesNotExist("a.idx").
std::string single(std::string_view name, const std::string& inner_debug) {
    std::string out(name);
    out += '(';
    out += inner_debug;
    out += ')';
    return out;
}

// The field name is a parameter because directory errors label the path directory_path and file
// errors label it filepath. The pointer is dereferenced unchecked, so io must not be null.
std::string io_with_path(const SharedIoError& io, std::string_view field, const std::string& path) {
    std::string out = "IoError { io_error: ";
    out += io->debug();
    out += ", ";
    out += field;
    out += ": ";
    append_debug_quoted(out, path);
    out += " }";
    return out;
}

}  // namespace

SharedIoError share_io_error(IoError error) { return std::make_shared<const IoError>(std::move(error)); }

// All four arguments have the same type, so a swapped pair still compiles; the order is the
// library's format, the index's format, then the index's major and minor release.
IncompatibilityReason IncompatibilityReason::version_mismatch(std::uint32_t library_format_version,
                                                              std::uint32_t index_format_version,
                                                              std::uint32_t index_major, std::uint32_t index_minor) {
    IncompatibilityReason r;
    r.m_kind = Kind::VersionMismatch;
    r.m_library_format = library_format_version;
    r.m_index_format = index_format_version;
    r.m_index_major = index_major;
    r.m_index_minor = index_minor;
    return r;
}

// Two strings in library, index order; swapping them would make text() advise the wrong
// compressor.
IncompatibilityReason IncompatibilityReason::compressor_mismatch(std::string library_compressor,
                                                                 std::string index_compressor) {
    IncompatibilityReason r;
    r.m_kind = Kind::CompressorMismatch;
    r.m_library_compressor = std::move(library_compressor);
    r.m_index_compressor = std::move(index_compressor);
    return r;
}

std::string IncompatibilityReason::text() const {
    if (m_kind == Kind::VersionMismatch) {
        const std::string index = std::to_string(m_index_format);
        // The advice follows the index, not the library: formats 6 and 7 with release 0.25 give
        // "Library version: 6, index version: 7", then suggest index format 7 and 0.25.x.
        return "Library version: " + std::to_string(m_library_format) + ", index version: " + index +
               ". Change fendra to a version compatible with index format " + index + " (e.g. " +
               std::to_string(m_index_major) + "." + std::to_string(m_index_minor) +
               ".x) and rebuild your project.";
    }
    // Any kind other than VersionMismatch lands here, so a new reason needs its own branch above.
    // The index's compressor is named twice, as the one found and as the one to switch to.
    std::string out = "Library was compiled with ";
    append_debug_quoted(out, m_library_compressor);
    out += " compression, index was compressed with ";
    append_debug_quoted(out, m_index_compressor);
    out += ". Change the feature flag to ";
    append_debug_quoted(out, m_index_compressor);
    out += " and rebuild the library";
    return out;
}

OpenDirectoryError OpenDirectoryError::does_not_exist(std::string path) {
    OpenDirectoryError e;
    e.m_kind = Kind::DoesNotExist;
    e.m_path = std::move(path);
    return e;
}

OpenDirectoryError OpenDirectoryError::not_a_directory(std::string path) {
    OpenDirectoryError e;
    e.m_kind = Kind::NotADirectory;
    e.m_path = std::move(path);
    return e;
}

// Takes no path, so debug prints this case through single with the I/O error alone.
OpenDirectoryError OpenDirectoryError::failed_to_create_temp_dir(IoError error) {
    OpenDirectoryError e;
    e.m_kind = Kind::FailedToCreateTempDir;
    e.m_io = share_io_error(std::move(error));
    return e;
}

OpenDirectoryError OpenDirectoryError::io_error(IoError error, std::string directory_path) {
    OpenDirectoryError e;
    e.m_kind = Kind::IoError;
    e.m_io = share_io_error(std::move(error));
    e.m_path = std::move(directory_path);
    return e;
}

std::string OpenDirectoryError::debug() const {
    switch (m_kind) {
        case Kind::DoesNotExist: return single("DoesNotExist", debug_quoted(m_path));
        case Kind::NotADirectory: return single("NotADirectory", debug_quoted(m_path));
        case Kind::FailedToCreateTempDir: return single("FailedToCreateTempDir", m_io->debug());
        // Both fields are set by the io_error factory, the only one here that fills an I/O error
        // and a path together.
        case Kind::IoError: return io_with_path(m_io, "directory_path", m_path);
    }
    return {};
}

OpenReadError OpenReadError::file_does_not_exist(std::string path) {
    OpenReadError e;
    e.m_kind = Kind::FileDoesNotExist;
    e.m_path = std::move(path);
    return e;
}

OpenReadError OpenReadError::io_error(IoError error, std::string filepath) {
    OpenReadError e;
    e.m_kind = Kind::IoError;
    e.m_io = share_io_error(std::move(error));
    e.m_path = std::move(filepath);
    return e;
}

// Keeps the whole reason rather than its text, so the message is only built when debug is called.
OpenReadError OpenReadError::incompatible_index(IncompatibilityReason reason) {
    OpenReadError e;
    e.m_kind = Kind::IncompatibleIndex;
    e.m_reason = std::move(reason);
    return e;
}

std::string OpenReadError::debug() const {
    switch (m_kind) {
        case Kind::FileDoesNotExist: return single("FileDoesNotExist", debug_quoted(m_path));
        case Kind::IoError: return io_with_path(m_io, "filepath", m_path);
        // The reason's text is inserted without outer quotes, unlike the path above.
        case Kind::IncompatibleIndex: return single("IncompatibleIndex", m_reason.text());
    }
    return {};
}

OpenWriteError OpenWriteError::file_already_exists(std::string path) {
    OpenWriteError e;
    e.m_kind = Kind::FileAlreadyExists;
    e.m_path = std::move(path);
    return e;
}

OpenWriteError OpenWriteError::io_error(IoError error, std::string filepath) {
    OpenWriteError e;
    e.m_kind = Kind::IoError;
    e.m_io = share_io_error(std::move(error));
    e.m_path = std::move(filepath);
    return e;
}

std::string OpenWriteError::debug() const {
    if (m_kind == Kind::FileAlreadyExists) return single("FileAlreadyExists", debug_quoted(m_path));
    // Whatever is not FileAlreadyExists is printed as an I/O error, which relies on m_io having
    // been set by io_error.
    return io_with_path(m_io, "filepath", m_path);
}

FileDeleteError FileDeleteError::file_does_not_exist(std::string path) {
    FileDeleteError e;
    e.m_kind = Kind::FileDoesNotExist;
    e.m_path = std::move(path);
    return e;
}

FileDeleteError FileDeleteError::io_error(IoError error, std::string filepath) {
    FileDeleteError e;
    e.m_kind = Kind::IoError;
    e.m_io = share_io_error(std::move(error));
    e.m_path = std::move(filepath);
    return e;
}

std::string FileDeleteError::debug() const {
    if (m_kind == Kind::FileDoesNotExist) return single("FileDoesNotExist", debug_quoted(m_path));
    // Same fallback as in OpenWriteError: a further kind would need a branch before this line,
    // since only io_error fills m_io.
    return io_with_path(m_io, "filepath", m_path);
}

// Sets no kind itself, so it depends on the class default being LockBusy; changing that default
// would change this error.
LockAcquireError LockAcquireError::lock_busy() { return {}; }

LockAcquireError LockAcquireError::io_error(IoError error) {
    LockAcquireError e;
    e.m_kind = Kind::IoError;
    e.m_io = share_io_error(std::move(error));
    return e;
}

std::string LockAcquireError::debug() const {
    if (m_kind == Kind::LockBusy) return "LockBusy";
    // Lock errors hold no path, so the I/O error is the sole payload.
    return single("IoError", m_io->debug());
}

}  // namespace fendra
