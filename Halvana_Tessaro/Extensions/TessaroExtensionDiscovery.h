#pragma once

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/FileWatch/FileWatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The registry's identity of one approved extension.
struct TessaroExtensionIdentity {
    std::string bundleIdentifier;
    std::string localizedName;
    std::string identifier; // the registration's identifier
    std::string path;       // the bundle folder
    std::string revision = {}; // the Info.plist's file identity: a fixed bundle is a new identity

    bool operator==(const TessaroExtensionIdentity&) const = default;
    // Stable within one run; feeds the manager's signature.
    std::size_t hashValue() const;
};

struct TessaroExtensionDiscoveryError {
    std::string domain;
    int code = 0;
    std::string userInfo; // its text form, "{}" when empty
};

// What the registry's monitor reports at one moment.
struct TessaroExtensionMonitorState {
    std::vector<TessaroExtensionIdentity> identities;
    int unapprovedCount = 0;
    int disabledCount = 0;

    bool operator==(const TessaroExtensionMonitorState&) const = default;
};

// The system side of discovery. Both calls read the disk and run off the main thread.
class TessaroExtensionMonitor {
public:
    virtual ~TessaroExtensionMonitor() = default;
    // None when the monitor cannot be set up.
    virtual std::optional<TessaroExtensionMonitorState> state() = 0;
    // The one-shot question of the fallback; none when it fails.
    virtual std::optional<std::vector<TessaroExtensionIdentity>> matchingIdentities() = 0;
    // The folders and files the last state() read, so that a watch can tell
    // when reading again is worth it. Runs off the main thread, after state().
    virtual std::vector<std::string> watchedPaths() { return {}; }
};

using TessaroExtensionIdentitiesCallback = std::function<void(std::vector<TessaroExtensionIdentity>)>;
using TessaroExtensionErrorCallback = std::function<void(TessaroExtensionDiscoveryError)>;
// Runs work away from the main thread.
using TessaroBackgroundRunner = std::function<void(std::function<void()>)>;
using TessaroExtensionLog = std::function<void(const std::string&)>;

class TessaroExtensionDiscoveryStrategy {
public:
    virtual ~TessaroExtensionDiscoveryStrategy() = default;
    virtual std::string logName() const = 0;
    // Starts a task that calls back on the main thread; cancelling the
    // handle stops it.
    virtual Platform::TaskHandle start(TessaroExtensionIdentitiesCallback onIdentities,
                                       TessaroExtensionErrorCallback onError) = 0;
};

// The texts sorted of bundle identifier "|" localized name, by composed code points.
std::vector<std::string> extensionIdentitySignature(const std::vector<TessaroExtensionIdentity>& identities);

// Reads the monitor and delivers on the first read, when the state changed,
// or when the identities' names changed. An empty state asks the fallback
// once before an empty snapshot is delivered; after a removal the empty
// snapshot is delivered again until it is accepted. Without a watch it reads again
// every `pollInterval`; with one it reads again only `settleDelay` after the
// watched paths changed (a burst of changes is one read), so an idle process
// sleeps.
class TessaroModernExtensionDiscoveryStrategy final : public TessaroExtensionDiscoveryStrategy {
public:
    TessaroModernExtensionDiscoveryStrategy(std::shared_ptr<TessaroExtensionMonitor> monitor, Platform::Scheduler& main,
                                            TessaroBackgroundRunner background, TessaroExtensionLog log,
                                            std::shared_ptr<Platform::FileWatch> watch = nullptr);

    std::string logName() const override { return "modern"; }
    std::uint64_t pollInterval = 1'000'000'000; // ns
    std::uint64_t settleDelay = 200'000'000;    // ns
    // An empty snapshot after a removal is delivered this many times in a
    // row, `pollInterval` apart (the manager accepts the third), unless
    // something reappears.
    int emptySnapshotRepeats = 3;

    Platform::TaskHandle start(TessaroExtensionIdentitiesCallback onIdentities, TessaroExtensionErrorCallback onError) override;

private:
    std::shared_ptr<TessaroExtensionMonitor> m_monitor;
    Platform::Scheduler& m_main;
    TessaroBackgroundRunner m_background;
    TessaroExtensionLog m_log;
    std::shared_ptr<Platform::FileWatch> m_watch;
};

// Console lines with the "[TessaroExtensions] " tag on standard output.
void tessaroExtensionsConsoleLog(const std::string& line);
// A detached thread per piece of work.
void tessaroRunDetached(std::function<void()> work);
