// A small stand-in for libFuzzer's driver, so fuzz targets run in every build as plain tests: it feeds the seed
// corpus, then a bounded number of inputs mutated from it (bit flips, byte sets, cuts, splices, random runs).
// The seed is fixed so a failure repeats; QEL_FUZZ_SEMENTE and --iteracoes=N change the run. N mutations are the
// long run (QEL_TESTES_LONGOS=1); the ordinary run replays the whole corpus too but takes the first quarter of the
// same mutations. QEL_FUZZ_ITERACOES sets the count for either.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

void run_one(const Bytes& input) {
    // Copy into an exact-size heap block so ASan sees any read past the end.
    auto* block = static_cast<std::uint8_t*>(std::malloc(input.size() ? input.size() : 1));
    if (!input.empty()) std::memcpy(block, input.data(), input.size());
    LLVMFuzzerTestOneInput(block, input.size());
    std::free(block);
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
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--iteracoes=", 0) == 0) {
            iterations = std::strtol(arg.c_str() + 12, nullptr, 10);
            continue;
        }
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& e : std::filesystem::directory_iterator(arg, ec))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.emplace_back(arg);
        }
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    const char* longos = std::getenv("QEL_TESTES_LONGOS");
    if (longos == nullptr || std::strcmp(longos, "1") != 0) iterations /= 4;
    if (const char* it = std::getenv("QEL_FUZZ_ITERACOES")) iterations = std::strtol(it, nullptr, 10);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    if (const char* s = std::getenv("QEL_FUZZ_SEMENTE")) seed = std::strtoull(s, nullptr, 10);
    std::mt19937_64 rng(seed);

    run_one({});
    for (const Bytes& c : corpus) run_one(c);
    for (long i = 0; i < iterations; ++i) {
        Bytes input;
        if (!corpus.empty() && rng() % 8 != 0) {
            input = mutate(corpus[rng() % corpus.size()], corpus, rng);
        } else {
            input.resize(rng() % 64);
            for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        }
        run_one(input);
    }
    std::printf("fuzz: %zu entradas do corpus, %ld mutações, sem falhas\n", corpus.size(), iterations);
    return 0;
}
