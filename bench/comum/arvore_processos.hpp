#pragma once
// The process tree under a benchmark, the memory of its processes and their CPU time, read from /proc.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

namespace qel::bench {

// CPU seconds (user and system) from a /proc stat file, and the name in it.
struct Cpu {
    std::string nome;
    double segundos = 0;
};

inline std::optional<Cpu> cpu_de(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string linha;
    if (!std::getline(in, linha)) return std::nullopt;
    const auto abre = linha.find('('), fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos) return std::nullopt;
    std::istringstream resto(linha.substr(fecha + 2));
    std::string campo;
    double utime = 0, stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && resto >> campo; ++i) {
        if (i == 14) utime = std::stod(campo);
        if (i == 15) stime = std::stod(campo);
    }
    return Cpu{linha.substr(abre + 1, fecha - abre - 1), (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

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

// One line of the process's smaps_rollup ("Pss:", "Pss_Anon:", ...) in MiB (0 once it is gone).
inline double rollup_mib(int pid, const std::string& campo) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind(campo, 0) == 0) return std::stod(linha.substr(campo.size())) / 1024.0;
    return 0;
}

// The process's proportional set size in MiB (0 once it is gone).
inline double pss_mib(int pid) { return rollup_mib(pid, "Pss:"); }

inline double pss_mib(const std::set<int>& pids) {
    double total = 0;
    for (int pid : pids) total += pss_mib(pid);
    return total;
}

// The web processes under this one (taken before a site tab opens: the internal pages').
inline std::set<int> processos_web() {
    std::set<int> r;
    for (int pid : arvore(::getpid())) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string nome;
        if (std::getline(in, nome) && nome.rfind("WebKitWebProces", 0) == 0) r.insert(pid);
    }
    return r;
}

}  // namespace qel::bench
