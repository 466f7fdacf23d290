// What the trust verifier's background work costs per bundle: a full seal
// check (every file hashed) against the file-identity pass that decides
// whether a cached status still holds.
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A bundle of `files` files of `bytes` bytes each, sealed.
struct Bundle {
    Bundle(int files, std::size_t bytes)
    {
        std::string pattern = (fs::temp_directory_path() / "halvana-seal-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        path = root / "Bench.appex";
        const std::string content(bytes, 'x');
        for (int i = 0; i < files; ++i) {
            const fs::path file = path / "Contents" / ("Resources" + std::to_string(i % 8)) / ("file" + std::to_string(i));
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
        }
        const auto key = Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, 'b'));
        HalvanaExtensionSeal::seal(path.string(), "com.example.bench", key->secretKey);
    }
    ~Bundle() { fs::remove_all(root); }
    fs::path root, path;
};

void sealCheck(benchmark::State& state)
{
    Bundle bundle(int(state.range(0)), std::size_t(state.range(1)));
    for (auto _ : state) {
        auto check = HalvanaExtensionSeal::check(bundle.path.string());
        if (!check.isValid)
            state.SkipWithError(check.message.c_str());
        benchmark::DoNotOptimize(check);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(sealCheck)->Args({4, 64 * 1024})->Args({200, 16 * 1024})->Args({20, 1024 * 1024})->Unit(benchmark::kMillisecond);

void fileIdentity(benchmark::State& state)
{
    Bundle bundle(int(state.range(0)), 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(HalvanaExtensionSeal::fileIdentity(bundle.path.string()));
}
BENCHMARK(fileIdentity)->Arg(4)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
