#pragma once
// The engine-level failures of the managed directory, one per engine error kind it can produce, so that each
// maps onto the engine's error value without loss.
#include <optional>
#include <string>

#include "fendra/src/directory/directory_error.hpp"

namespace fendra::directory {

struct StorageError {
    enum class Kind { OpenReadError, IncompatibleIndex, DataCorruption, LockFailure, IoError };
    Kind kind = Kind::IoError;
    OpenReadError open_read{OpenReadError::file_does_not_exist("")};
    IncompatibilityReason reason;
    LockAcquireError lock{LockAcquireError::busy()};
    SharedIoError io_error;
    std::optional<std::string> filepath;  // DataCorruption
    std::string comment;                  // DataCorruption

    static StorageError data_corruption(std::optional<std::string> path, std::string comment);
    static StorageError lock_failure(LockAcquireError error);
    static StorageError io(IoError error);
    static StorageError open_read_error(OpenReadError error);
    static StorageError incompatible(IncompatibilityReason reason);
    [[nodiscard]] std::string debug_form() const;
};

}  // namespace fendra::directory
