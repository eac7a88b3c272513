#pragma once
// What the kernel says of one thread of this process, for tests that check a waiting thread sleeps: its state
// letter ('S' asleep) and how often it gave the processor up (each wake-up and sleep again is one more).
#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fendra::testing {

struct ThreadLook {
    char state = '?';
    long voluntary_switches = -1;
};

inline ThreadLook look_at_thread(pid_t tid) {
    ThreadLook look;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (const auto end = text.rfind(')'); end != std::string::npos && end + 2 < text.size()) look.state = text[end + 2];
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("voluntary_ctxt_switches:")) look.voluntary_switches = std::stol(line.substr(24));
    return look;
}

}  // namespace fendra::testing
