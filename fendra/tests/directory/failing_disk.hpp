#pragma once
// A disk that fails chosen waits: the wait MmapDirectory::open takes, answering an error for the next few
// descriptors whose path ends with a given text (the folder's own path for the folder) and syncing the others.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fendra/src/directory/mmap_directory.hpp"

namespace fendra::directory::testing {

class FailingDisk {
public:
    // The next `times` waits of a descriptor whose path ends with `suffix` fail with `error`.
    void fail_next(std::string suffix, int times = 1, int error = EIO) {
        std::lock_guard lock(m_state->mutex);
        m_state->suffix = std::move(suffix);
        m_state->left = times;
        m_state->error = error;
    }
    // The paths of the descriptors waited for so far, in order, with failed ones marked "!".
    [[nodiscard]] std::vector<std::string> waits() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->waits;
    }
    [[nodiscard]] SyncDescriptors sync() const {
        return [state = m_state](std::span<const int> fds) {
            std::vector<int> errors(fds.size(), 0);
            std::lock_guard lock(state->mutex);
            for (std::size_t i = 0; i < fds.size(); ++i) {
                const std::string path = path_of(fds[i]);
                const bool fails = state->left > 0 && path.size() >= state->suffix.size() &&
                                   path.compare(path.size() - state->suffix.size(), state->suffix.size(),
                                                state->suffix) == 0;
                if (fails) {
                    --state->left;
                    errors[i] = state->error;
                } else if (::fsync(fds[i]) != 0) {
                    errors[i] = errno;
                }
                state->waits.push_back(fails ? "!" + path : path);
            }
            return errors;
        };
    }

private:
    static std::string path_of(int fd) {
        char buffer[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    struct State {
        std::mutex mutex;
        std::string suffix;
        int left = 0;
        int error = EIO;
        std::vector<std::string> waits;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace fendra::directory::testing
