// The extension row's icon on a redraw: the lookup kept by file identity
// (one stat) against reading the bundle's Info.plist and icon file again.

#include "Halvana_Tessaro/Settings/Window/TessaroExtensionIconLookup.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

// The path is built from the directory, so the directory has to stay declared before it. The whole
// bundle is removed again when the fixture goes out of scope.
struct Bundle {
    QTemporaryDir dir;
    std::string path = (dir.path() + QStringLiteral("/Clock.appex")).toStdString();
    Bundle()
    {
        std::filesystem::create_directories(path + "/Contents/Resources");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a lookup can read it.
        std::ofstream(path + "/Contents/Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.b</string>"
               "<key>CFBundleIconFile</key><string>icon</string></dict></plist>";
        std::ofstream(path + "/Contents/Resources/icon.png") << "png";
    }
};

void cachedLookup(benchmark::State& state)
{
    Bundle bundle;
    TessaroExtensionIconLookup lookup;
    // An empty answer means asking again after events have run, so the timed loop starts only once
    // an icon file is known. A bundle for which none is ever found would keep this loop running
    // forever.
    while (!lookup.iconFile(bundle.path))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(lookup.iconFile(bundle.path));
}
BENCHMARK(cachedLookup);

void diskReadEveryTime(benchmark::State& state)
{
    Bundle bundle;
    for (auto _ : state)
        benchmark::DoNotOptimize(TessaroExtensionIconLookup::readIconFile(bundle.path));
}
BENCHMARK(diskReadEveryTime);

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks run, because the cached case processes events while it waits.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
