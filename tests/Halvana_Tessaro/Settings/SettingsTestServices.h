#pragma once

#include "Platform/Defaults/DefaultsStore.h"

// The stand-ins the settings tests hand the pages: a desktop that records
// what it is asked, an update check that answers when told, and the
// extension hosting over a store and folders of the test's own.

#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsServices.h"
#include "tests/support/MainSchedulerStandIn.h"

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace SettingsTest {

struct RecordingDesktop final : TessaroSettingsDesktop {
    std::vector<QString> copied;
    std::vector<QUrl> opened;
    std::vector<std::filesystem::path> revealed;
    int beeps = 0;
    int quits = 0;

    void copyText(const QString& text) override { copied.push_back(text); }
    bool openURL(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
    void beep() override { ++beeps; }
    void quit() override { ++quits; }
};

// An update check that answers when the test says: it counts the checks
// started and holds the last one's answer.
struct PendingUpdateChecking final : TessaroUpdateChecking {
    int started = 0;
    std::function<void(Outcome)> pending;
    QWindow* owner = nullptr;
    void checkShowingTheAlert(QWindow* over, std::function<void(Outcome)> done) override
    {
        ++started;
        owner = over;
        pending = std::move(done);
    }
    void answer(Outcome outcome)
    {
        auto done = std::move(pending);
        pending = {};
        if (done)
            done(outcome);
    }
};

// An extensions manager that looks nowhere: it lists only what a test hands it.
// `defaults`: where it keeps its choices (the test's isolated standard domain).
inline std::unique_ptr<TessaroExtensionsManager>
quietExtensionsManager(Platform::DefaultsStore& defaults = Platform::DefaultsStore::standard())
{
    TessaroExtensionsManager::Services m;
    m.resolveMetadata = [](const TessaroExtensionIdentity&) { return TessaroExtensionResolvedMetadata{}; };
    m.scanBundles = [](const std::function<bool()>&) { return std::vector<TessaroExtensionBundleCandidate>{}; };
    m.background = [](std::function<void()> work) { work(); };
    m.log = [](const std::string&) {};
    return std::make_unique<TessaroExtensionsManager>(defaults, HalvanaTest::installedMainScheduler(), std::move(m));
}

// The real hosting over `extensions`, an approvals store at `approvalsFile`
// and `roots`; it counts the plug-in runtime starts.
struct ExtensionHosting {
    int runtimeStarts = 0;
    std::shared_ptr<TessaroExtensionApprovalStore> store;
    TessaroBundleExtensionHosting hosting;

    ExtensionHosting(TessaroExtensionsManager& extensions, const std::filesystem::path& approvalsFile,
                     std::vector<std::string> roots = {})
        : store(std::make_shared<TessaroExtensionApprovalStore>(approvalsFile.string())),
          hosting(extensions, store, std::move(roots), [this] { ++runtimeStarts; })
    {
    }
};

} // namespace SettingsTest
