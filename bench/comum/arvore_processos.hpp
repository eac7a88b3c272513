#pragma once
// The process tree under a benchmark and the memory of its processes, read from /proc.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace qel::bench {

// Every process whose parent chain reaches `raiz`, `raiz` included.
inline std::set<int> arvore(int raiz) {
    std::map<int, int> pai;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = e.path().filename();
        if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "status");
        std::string linha;
        while (std::getline(in, linha))
            if (linha.rfind("PPid:", 0) == 0) {
                pai[std::stoi(nome)] = std::stoi(linha.substr(5));
                break;
            }
    }
    std::set<int> r{raiz};
    for (bool mudou = true; mudou;) {
        mudou = false;
        for (const auto& [p, pp] : pai)
            if (r.contains(pp) && r.insert(p).second) mudou = true;
    }
    return r;
}

// The process's proportional set size in MiB (0 once it is gone).
inline double pss_mib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind("Pss:", 0) == 0) return std::stod(linha.substr(4)) / 1024.0;
    return 0;
}

}  // namespace qel::bench
