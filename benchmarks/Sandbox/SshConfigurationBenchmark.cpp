// The ssh configuration, read as the agent cover reads it, in the shapes that
// used to stall a launch: an Include loop beside thousands of distinct
// IdentityAgent lines, and hundreds of Include lines whose globs walk /usr.
// The last case is what a launch pays once the configuration was read.

#include "Platform/Sandbox/BubblewrapProfile.h"
#include "Platform/Sandbox/SshAgentConfiguration.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
namespace Ssh = Platform::Sandbox::SshConfiguration;

namespace {

struct Home {
    fs::path path;
    Home()
    {
        std::string pattern = (fs::temp_directory_path() / "hv-sshbench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        fs::create_directories(path / ".ssh");
    }
    ~Home() { fs::remove_all(path); }
    Ssh::Context context() const
    {
        auto context = Ssh::contextFor(path, {{"HOME", path.string()}});
        context.systemConfig = path / "no-system/ssh_config";
        context.systemFolder = path / "no-system";
        return context;
    }
};

// "Include config config" and `lines` distinct agents in the one file.
void loopAndAgents(const Home& home, int lines)
{
    std::ofstream config(home.path / ".ssh/config");
    config << "Include config config\n";
    for (int i = 0; i < lines; ++i)
        config << "IdentityAgent ~/.agents/agent-" << i << ".sock\n";
}

void BM_IncludeLoopWithDistinctAgents(benchmark::State& state)
{
    Home home;
    loopAndAgents(home, int(state.range(0)));
    const auto context = home.context();
    for (auto _ : state)
        benchmark::DoNotOptimize(Ssh::identityAgentPaths(context));
}
BENCHMARK(BM_IncludeLoopWithDistinctAgents)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IncludeGlobsOverUsr(benchmark::State& state)
{
    Home home;
    {
        std::ofstream config(home.path / ".ssh/config");
        for (int i = 0; i < state.range(0); ++i)
            config << "Include /usr/*/*/*\n";
    }
    const auto context = home.context();
    for (auto _ : state)
        benchmark::DoNotOptimize(Ssh::identityAgentPaths(context));
}
BENCHMARK(BM_IncludeGlobsOverUsr)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a sandboxed launch pays for the agents, the configuration being the
// 3 000-line loop above and unchanged since the last launch.
void BM_LaunchAfterTheFirstRead(benchmark::State& state)
{
    Home home;
    loopAndAgents(home, 3000);
    ::setenv("HOME", home.path.c_str(), 1);
    benchmark::DoNotOptimize(Platform::Sandbox::sessionSecretPaths(home.path)); // the first read
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::Sandbox::sessionSecretPaths(home.path));
}
BENCHMARK(BM_LaunchAfterTheFirstRead)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
