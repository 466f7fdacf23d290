#pragma once

#include "Platform/RemoteConfiguration/RemoteConfiguration.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWindow;
#include <memory>
#include <optional>
#include <string>
#include <variant>

// What an update check found.
struct TessaroUpdateInfo {
    QString currentVersion;
    QString latestVersion;
    QString changelog;
    std::optional<QUrl> downloadURL;
    bool operator==(const TessaroUpdateInfo&) const = default;
};

struct TessaroUpdateResult {
    struct Available {
        TessaroUpdateInfo info;
        bool operator==(const Available&) const = default;
    };
    struct UpToDate {
        QString currentVersion;
        bool operator==(const UpToDate&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Available, UpToDate, Failed> value;
    bool operator==(const TessaroUpdateResult&) const = default;
};

enum class TessaroUpdateError { missingBackendConfiguration };
QString tessaroUpdateErrorDescription(TessaroUpdateError error);

// A download link from the network is opened only when it is https with a host.
std::optional<QUrl> tessaroAcceptedDownloadURL(const QString& text);

// Changelog and version texts come from the network: plain, without control
// characters, and capped.
QString tessaroPlainNetworkText(const QString& text, int maximumLength);

// Asks the remote configuration service whether a newer version is out. One
// check at a time; main thread.
class TessaroUpdateManager {
public:
    struct Environment {
        Platform::RemoteConfigurationClient& client;
        // Where the client's resource is (none: missing).
        std::function<std::optional<QString>()> resourcePath;
        QString runningVersion; // empty reads as "1.0"
        std::function<void(std::string_view)> console;
    };

    explicit TessaroUpdateManager(Environment environment);

    bool isChecking() const { return m_isChecking; }
    bool configureBackendIfNeeded();
    void check(std::function<void(TessaroUpdateResult)> done);

private:
    void fail(const QString& message, const std::function<void(TessaroUpdateResult)>& done);

    Environment m_environment;
    bool m_isChecking = false;
};

// The update check of the running application: the HTTPS client with the
// resource installed beside the program, the console, and the alerts.
class TessaroUpdateService {
public:
    TessaroUpdateService();
    ~TessaroUpdateService();

    TessaroUpdateManager& manager() { return m_manager; }
    // Start-up: a check 2 s from now that tells the user only of an update.
    void checkSoonAfterLaunch();
    // A check the user asked for in `owner`: its alert in front of that
    // window whatever the result, then `done` with that result once the
    // alert is dismissed.
    void checkShowingTheAlert(QWindow* owner, std::function<void(const TessaroUpdateResult&)> done);

private:
    std::unique_ptr<Platform::HttpRemoteConfiguration> m_client;
    TessaroUpdateManager m_manager;
};
