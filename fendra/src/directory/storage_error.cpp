/*
 * Builds each storage failure as a tagged record and renders it as text. Each factory starts from
 * a default value, sets the kind and fills just the fields that belong to that kind, leaving the
 * rest at their defaults. debug_form then switches on the kind and reads those same fields, so a
 * factory and its case must change together.
 */
#include "fendra/src/directory/storage_error.hpp"

namespace fendra::directory {

StorageError StorageError::data_corruption(std::optional<std::string> path, std::string comment) {
    StorageError e;
    e.kind = Kind::DataCorruption;
    e.filepath = std::move(path);
    e.comment = std::move(comment);
    return e;
}

StorageError StorageError::lock_failure(LockAcquireError error) {
    StorageError e;
    e.kind = Kind::LockFailure;
    e.lock = std::move(error);
    return e;
}

StorageError StorageError::io(IoError error) {
    StorageError e;
    e.kind = Kind::IoError;
    e.io_error = std::make_shared<const IoError>(std::move(error));
    return e;
}

StorageError StorageError::open_read_error(OpenReadError error) {
    StorageError e;
    e.kind = Kind::OpenReadError;
    e.open_read = std::move(error);
    return e;
}

StorageError StorageError::incompatible(IncompatibilityReason reason) {
    StorageError e;
    e.kind = Kind::IncompatibleIndex;
    e.reason = std::move(reason);
    return e;
}

std::string StorageError::debug_form() const {
    switch (kind) {
    case Kind::OpenReadError: return "OpenReadError(" + open_read.debug_form() + ")";
    case Kind::IncompatibleIndex: return "IncompatibleIndex(" + reason.debug_form() + ")";
    case Kind::DataCorruption: {
        // The path part is optional: with no path, the comment "Bad footer" gives
        // DataCorruption(Data corruption: Bad footer.), the final dot being added here.
        std::string text = "Data corruption";
        if (filepath) text += " (in file `" + path_debug_form(*filepath) + "`)";
        return "DataCorruption(" + text + ": " + comment + ".)";
    }
    case Kind::LockFailure: return "LockFailure(" + lock.debug_form() + ", None)";
    case Kind::IoError: return "IoError(" + io_error_debug_form(*io_error) + ")";
    }
    return {};
}

}  // namespace fendra::directory
