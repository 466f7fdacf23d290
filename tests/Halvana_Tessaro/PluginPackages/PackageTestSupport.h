#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginBroker.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageManager.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Paths/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PackageTest {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir()
    {
        char tmpl[] = "/tmp/halvana-packages-test-XXXXXX";
        path = fs::canonical(::mkdtemp(tmpl));
    }
    ~TempDir()
    {
        std::error_code ec;
        // Make read-only leftovers removable first.
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0700);
        }
        fs::remove_all(path, ec);
    }
};

inline void writeFile(const fs::path& path, const std::string& bytes, mode_t mode = 0644)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string manifestJSON(const std::string& identifier = "com.example.clock", const std::string& extra = "")
{
    return R"({"schemaVersion":1,"identifier":")" + identifier +
           R"(","name":"Clock","version":"1.0","executable":"bin/run")" + extra + "}";
}

// A minimal valid package folder.
inline fs::path makePackage(const fs::path& parent, const std::string& folderName = "Clock.halvanaplugin",
                            const std::string& manifest = manifestJSON())
{
    const fs::path folder = parent / folderName;
    writeFile(folder / "plugin.json", manifest);
    writeFile(folder / "bin" / "run", "#!/bin/sh\nexit 0\n", 0755);
    return folder;
}

// A disk that takes no file longer than a few bytes while it lives (the
// file-size limit of the process): every write of settings, settings files
// or copies fails as on a full disk. `room`: the bytes a file may still take.
struct FullDisk {
    rlimit before{};
    explicit FullDisk(rlim_t room = 16)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before);
        const rlimit tiny{room, before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FullDisk() { ::setrlimit(RLIMIT_FSIZE, &before); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

// Redirects every location and the defaults of the package manager into a
// fresh folder for the life of the object.
struct IsolatedEnvironment {
    TempDir root;
    std::unique_ptr<Platform::DefaultsStore> defaults;
    IsolatedEnvironment()
    {
        Platform::Paths::setApplicationSupportForTesting(root.path / "support");
        fs::create_directories(root.path / "tmp");
        ::chmod((root.path / "tmp").c_str(), 0700);
        Platform::Paths::setUserTemporaryDirectoryForTesting(root.path / "tmp");
        defaults = std::make_unique<Platform::DefaultsStore>(QString::fromStdString((root.path / "defaults.conf").string()));
        Platform::DefaultsStore::setStandardForTesting(defaults.get());
    }
    ~IsolatedEnvironment()
    {
        Platform::DefaultsStore::setStandardForTesting(nullptr);
        Platform::Paths::setApplicationSupportForTesting(std::nullopt);
        Platform::Paths::setUserTemporaryDirectoryForTesting(std::nullopt);
    }
    fs::path plugins() const { return HalvanaJSONPluginPackageManager::pluginsDirectoryURL(); }
};

// A plug-in runtime that runs nothing: launched plug-ins are listed in its
// own registry, and what it stored of a client is forgotten.
struct DetachedRuntime final : HalvanaJSONPluginPackageRuntime {
    HalvanaJSONPluginLaunchedPluginRegistry launched;
    HalvanaJSONPluginLaunchedPluginRegistry& registry() override { return launched; }
    std::string socketPath() const override { return HalvanaJSONPluginBroker::socketPath(); }
    void installedPluginsDidChange() override {}
    void configurationDidChange(const std::string&, bool) override {}
    void closeConnections(const std::string&) override {}
    void pluginDidUninstall(const std::string&) override {}
    void forgetClient(const std::string& stableID) override { forgetJSONPluginClient(Platform::DefaultsStore::standard(), stableID); }
};

// Records what the package side would show instead of showing it. A start
// without the sandbox is allowed at once unless a test says otherwise.
struct RecordingPresenter : HalvanaJSONPluginPackagePresenter {
    std::vector<std::string> alerts;
    std::vector<HalvanaJSONPluginInstallConfirmationRequest> confirmations;
    std::vector<HalvanaJSONPluginInstallConfirmationRequest> unsandboxedAsks;
    bool allowsUnsandboxedStarts = true;
    int beeps = 0;
    std::vector<fs::path> revealed;

    void presentConfirmation(HalvanaJSONPluginInstallConfirmationRequest r) override { confirmations.push_back(std::move(r)); }
    void askUnsandboxedStart(HalvanaJSONPluginInstallConfirmationRequest r) override
    {
        unsandboxedAsks.push_back(r);
        if (allowsUnsandboxedStarts)
            r.confirmAction();
    }
    void presentAlert(const std::string& m, const std::optional<std::string>& i) override { alerts.push_back(i ? m + "\n" + *i : m); }
    void beep() override { ++beeps; }
    void revealFolder(const fs::path& p) override { revealed.push_back(p); }
};

// A package manager over a runtime (none: DetachedRuntime) that records its
// alerts and confirmations instead of showing them; its timers run on
// `scheduler`, the main one when the manager was made unless given.
struct RecordingManager : RecordingPresenter {
    DetachedRuntime detached;
    std::unique_ptr<HalvanaJSONPluginRuntimePackageLink> link;
    std::unique_ptr<HalvanaJSONPluginPackageManager> manager;

    explicit RecordingManager(HalvanaJSONPluginRuntime* runtime = nullptr,
                              HalvanaJSONPluginMarketplaceConfiguration marketplace = {},
                              Platform::Scheduler& scheduler = Platform::Scheduler::main())
    {
        if (runtime)
            link = std::make_unique<HalvanaJSONPluginRuntimePackageLink>(*runtime);
        manager = std::make_unique<HalvanaJSONPluginPackageManager>(link ? static_cast<HalvanaJSONPluginPackageRuntime&>(*link) : detached,
                                                                    Platform::DefaultsStore::standard(), *this,
                                                                    std::move(marketplace), scheduler);
        manager->waitUntilRecovered(); // a start as the tests read it: the list is there
    }
    HalvanaJSONPluginPackageManager* operator->() { return manager.get(); }
    // Runs the event loop until the install work off the main thread has
    // come back (ctest's timeout is the bound).
    void settle()
    {
        while (manager->isInstalling())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace PackageTest
