#pragma once
// Runs another program to its end, for the benchmarks that time an outside tool on the same input (argv, no
// shell; its output left alone). False when it could not be started.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace qel::bench {

inline bool rodar_programa(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int st = 0;
    ::waitpid(pid, &st, 0);
    return true;
}

}  // namespace qel::bench
