/*
 * Keeps a thread's full name in thread-local storage and passes the system a cut copy, so a thread
 * reads back only the name it set itself, or an empty string before that.
 */
#include "fendra/src/directory/thread_name.hpp"

#include <pthread.h>

namespace fendra::directory {
namespace {
thread_local std::string t_logical_name;
}  // namespace

std::string os_thread_name(std::string_view logical_name) {
    return std::string(logical_name.substr(0, kOsThreadNameMax));
}

void set_current_thread_name(std::string_view logical_name) {
    t_logical_name = std::string(logical_name);
    (void)pthread_setname_np(pthread_self(), os_thread_name(logical_name).c_str());
}

const std::string& current_thread_logical_name() { return t_logical_name; }

}  // namespace fendra::directory
