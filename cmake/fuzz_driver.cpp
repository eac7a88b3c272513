// A small stand-in for libFuzzer's driver, so fuzz targets run in every build as plain tests: it feeds the seed
// corpus, then a bounded number of inputs mutated from it (bit flips, byte sets, cuts, splices, random runs).
//
// Every run draws a fresh seed and prints it first, so the runs of CI over time meet different mutations; given the
// same seed (QEL_FUZZ_SEMENTE=N), the same corpus and at least as many mutations, a run makes the same inputs in the
// same order, so a failing seed runs its case again. When an input ends the process (an abort, a sanitizer's
// report, an uncaught exception) the driver writes that input to a file, names it with the seed and the mutation's
// number on standard error, and the file alone reruns the case (pass it as the corpus) or joins the target's corpus
// as its regression input.
//
// --iteracoes=N sets the long run (QEL_TESTES_LONGOS=1); the ordinary run replays the whole corpus and takes the
// first quarter of the same mutations. QEL_FUZZ_ITERACOES sets the count for either; QEL_FUZZ_SEGUNDOS=S instead
// goes on with mutations until S seconds have passed (a fuzzing session, not a test). QEL_FUZZ_SAIDA names the
// folder for the failing input (default: the current folder).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Present only under the sanitizers: their reports end the process without a signal this driver could catch.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the handler of a dying process writes, prepared before each input so that it only has to call write().
struct Current {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    char file[4096] = {};     // where the input goes
    char message[8192] = {};  // what standard error gets
    volatile std::sig_atomic_t written = 0;
};
Current g_current;

void write_all(int fd, const void* p, std::size_t n) {
    const auto* b = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, b, n);
        if (w <= 0) return;
        b += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Async-signal-safe: open, write and close only, once.
void save_current() {
    if (g_current.written || g_current.file[0] == 0) return;
    g_current.written = 1;
    const int fd = ::open(g_current.file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        write_all(fd, g_current.data, g_current.size);
        ::close(fd);
    }
    write_all(2, g_current.message, std::strlen(g_current.message));
}

void on_signal(int sig) {
    save_current();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Under the sanitizers their own handlers report a bad access (and then call back here); an abort is the process's
// own, and only this driver hears it.
void install_handlers() {
    std::signal(SIGABRT, on_signal);
    if (__sanitizer_set_death_callback) {
        __sanitizer_set_death_callback(save_current);
        return;
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, on_signal);
}

struct Run {
    std::string program;
    std::string output_dir;
    std::uint64_t seed = 0;
};

// `what` names the input in the message ("vazia", "do corpo <arquivo>", "mutação <n>"), `tag` in the file's name.
void prepare(const Run& run, const std::string& what, const std::string& tag) {
    const std::string file = run.output_dir + "/fuzz-falha-" + run.program + "-" + std::to_string(run.seed) + "-" + tag;
    const std::string message = "\nfuzz: " + run.program + " falhou na entrada " + what + " da semente " +
                                std::to_string(run.seed) + "; a entrada está em " + file +
                                " (rode o alvo com esse arquivo, ou QEL_FUZZ_SEMENTE=" + std::to_string(run.seed) +
                                " com o mesmo corpo)\n";
    std::snprintf(g_current.file, sizeof g_current.file, "%s", file.c_str());
    std::snprintf(g_current.message, sizeof g_current.message, "%s", message.c_str());
}

void run_one(const Bytes& input) {
    // Copy into an exact-size heap block so ASan sees any read past the end.
    auto* block = static_cast<std::uint8_t*>(std::malloc(input.size() ? input.size() : 1));
    if (!input.empty()) std::memcpy(block, input.data(), input.size());
    g_current.data = block;
    g_current.size = input.size();
    LLVMFuzzerTestOneInput(block, input.size());
    g_current.data = nullptr;
    g_current.size = 0;
    std::free(block);
}

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

Bytes mutate(const Bytes& base, const std::vector<Bytes>& corpus, std::mt19937_64& rng) {
    Bytes out = base;
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 7) {
        case 0:  // flip a bit
            if (!out.empty()) out[rng() % out.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1: {  // set an interesting byte
            static constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '"', '{', '[', '\\', '0'};
            if (!out.empty()) out[rng() % out.size()] = kInteresting[rng() % sizeof kInteresting];
            break;
        }
        case 2:  // cut the tail
            if (!out.empty()) out.resize(rng() % out.size());
            break;
        case 3: {  // insert random bytes
            const std::size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
            const std::size_t n = 1 + rng() % 8;
            for (std::size_t i = 0; i < n; ++i) out.insert(out.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
            break;
        }
        case 4: {  // splice with another corpus entry
            if (corpus.empty()) break;
            const Bytes& other = corpus[rng() % corpus.size()];
            if (other.empty()) break;
            const std::size_t from = rng() % other.size();
            const std::size_t at = out.empty() ? 0 : rng() % out.size();
            out.resize(at);
            out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        case 5: {  // duplicate a run
            if (out.size() < 2) break;
            const std::size_t from = rng() % out.size();
            const std::size_t n = 1 + rng() % (out.size() - from);
            Bytes run(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + n));
            out.insert(out.begin() + static_cast<long>(rng() % out.size()), run.begin(), run.end());
            break;
        }
        default: {  // overwrite 4 bytes with a random word (lengths, counts)
            if (out.size() < 4) break;
            const std::size_t at = rng() % (out.size() - 3);
            const std::uint32_t w = static_cast<std::uint32_t>(rng());
            std::memcpy(out.data() + at, &w, 4);
            break;
        }
        }
    }
    if (out.size() > (1u << 16)) out.resize(1u << 16);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    long iterations = 20000;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--iteracoes=", 0) == 0) {
            iterations = std::strtol(arg.c_str() + 12, nullptr, 10);
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> in_dir;
            for (const auto& e : std::filesystem::directory_iterator(arg, ec))
                if (e.is_regular_file()) in_dir.push_back(e.path());
            // The folder's listing order is the file system's: sorted, the same corpus feeds the same mutations
            // everywhere.
            std::sort(in_dir.begin(), in_dir.end());
            files.insert(files.end(), in_dir.begin(), in_dir.end());
        } else {
            files.emplace_back(arg);
        }
    }
    std::vector<Bytes> corpus;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char* longos = std::getenv("QEL_TESTES_LONGOS");
    if (longos == nullptr || std::strcmp(longos, "1") != 0) iterations /= 4;
    if (const char* it = std::getenv("QEL_FUZZ_ITERACOES")) iterations = std::strtol(it, nullptr, 10);
    double seconds = 0;
    if (const char* s = std::getenv("QEL_FUZZ_SEGUNDOS")) seconds = std::strtod(s, nullptr);

    Run run;
    run.program = std::filesystem::path(argc > 0 ? argv[0] : "fuzz").filename().string();
    const char* out = std::getenv("QEL_FUZZ_SAIDA");
    run.output_dir = out && *out ? out : std::filesystem::current_path().string();
    const char* asked = std::getenv("QEL_FUZZ_SEMENTE");
    run.seed = asked && *asked ? std::strtoull(asked, nullptr, 10) : fresh_seed();
    std::printf("fuzz: %s, semente %llu (QEL_FUZZ_SEMENTE=%llu repete esta rodada)\n", run.program.c_str(),
                static_cast<unsigned long long>(run.seed), static_cast<unsigned long long>(run.seed));
    std::fflush(stdout);
    install_handlers();
    std::mt19937_64 rng(run.seed);

    prepare(run, "vazia", "vazia");
    run_one({});
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        prepare(run, "do corpo " + files[i].string(), "corpo-" + std::to_string(i));
        run_one(corpus[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto done = [&](long i) {
        if (seconds > 0) return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds;
        return i >= iterations;
    };
    long i = 0;
    for (; !done(i); ++i) {
        Bytes input;
        if (!corpus.empty() && rng() % 8 != 0) {
            input = mutate(corpus[rng() % corpus.size()], corpus, rng);
        } else {
            input.resize(rng() % 64);
            for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        }
        prepare(run, "mutação " + std::to_string(i), std::to_string(i));
        run_one(input);
    }
    // Past the inputs: a leak report at exit belongs to no single one of them.
    g_current.file[0] = 0;
    std::printf("fuzz: %zu entradas do corpus, %ld mutações da semente %llu, sem falhas\n", corpus.size(), i,
                static_cast<unsigned long long>(run.seed));
    return 0;
}
