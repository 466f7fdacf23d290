/*
 * Asks a remote configuration for the latest version and turns the answer into one result: an
 * update is available, the program is up to date, or the check failed. check configures the client
 * if needed, sets defaults that amount to no update, fetches, reduces the fetched texts to plain
 * ones and compares versions. m_isChecking admits one check at a time and is cleared before a
 * finished check reports, so the callback may start the next. The service owns client and manager
 * and shows results as alerts: at start-up only an available update, on request every outcome.
 */
#include "Halvana_Tessaro/Updates/TessaroUpdateManager.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/Updates/TessaroUpdateAlerts.h"
#include "Halvana_Tessaro/Updates/TessaroVersion.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Workspace/Workspace.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

namespace {

constexpr const char* latestVersionKey = "tessaro_latest_version";
constexpr const char* changelogKey = "tessaro_changelog";
constexpr const char* downloadURLKey = "tessaro_download_url";
constexpr const char* updateURLKey = "tessaro_update_url";
constexpr int maximumVersionLength = 64;
constexpr int maximumChangelogLength = 4000;

QString trimmedValue(Platform::RemoteConfigurationClient& client, const char* key)
{
    return QString::fromStdString(client.value(key)).trimmed();
}

} // namespace

QString tessaroUpdateErrorDescription(TessaroUpdateError)
{
    return QStringLiteral("The Tessaro remote configuration service is not configured for \"Halvana Tessaro\".");
}

// An empty result makes the alert offer OK in place of Download. Strict mode refuses malformed
// text that QUrl would otherwise repair, and an http or file link, or an https one without a host,
// is refused too. QUrl lower-cases the scheme, so capitals in it do no harm.
std::optional<QUrl> tessaroAcceptedDownloadURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Drops control and format characters, among them those that reverse the direction of text, but
// keeps line feeds and turns tabs into spaces. The letter a, a carriage return, a line feed, a tab
// and b become a, line feed, space, b.
QString tessaroPlainNetworkText(const QString& text, int maximumLength)
{
    QString plain;
    plain.reserve(std::min<qsizetype>(text.size(), maximumLength));
    for (const QChar c : text) {
        // Counts what was kept, so dropped characters do not use up the limit.
        if (plain.size() >= maximumLength)
            break;
        const auto category = c.category();
        if (c == QLatin1Char('\n') || (category != QChar::Other_Control && category != QChar::Other_Format))
            plain.append(c);
        else if (c == QLatin1Char('\t'))
            plain.append(QLatin1Char(' '));
    }
    return plain;
}

TessaroUpdateManager::TessaroUpdateManager(Environment environment) : m_environment(std::move(environment)) {}

bool TessaroUpdateManager::configureBackendIfNeeded()
{
    auto& client = m_environment.client;
    if (client.isConfigured())
        return true;
    const auto path = m_environment.resourcePath();
    if (!path)
        return false;
    client.configure(*path);
    // Asked again after configure, so a file that did not configure the client counts as a
    // failure.
    return client.isConfigured();
}

void TessaroUpdateManager::fail(const QString& message, const std::function<void(TessaroUpdateResult)>& done)
{
    m_environment.console("[Halvana Tessaro][Updates] check failed: " + message.toStdString());
    // Cleared before done runs; otherwise a new check started from the callback would be refused.
    m_isChecking = false;
    done({TessaroUpdateResult::Failed{message}});
}

void TessaroUpdateManager::check(std::function<void(TessaroUpdateResult)> done)
{
    if (m_isChecking) {
        // Calls done directly: fail would clear the flag that belongs to the check still running.
        done({TessaroUpdateResult::Failed{QStringLiteral("An update check is already running.")}});
        return;
    }
    m_isChecking = true;
    if (!configureBackendIfNeeded()) {
        const QString message = tessaroUpdateErrorDescription(TessaroUpdateError::missingBackendConfiguration);
        // Tells a missing file, reported without a console line, from a file that is there but did
        // not configure the client, which fail also prints.
        if (!m_environment.resourcePath()) {
            // No configuration file means no check was asked for: nothing to print at every start.
            m_isChecking = false;
            done({TessaroUpdateResult::Failed{message}});
            return;
        }
        fail(message, done);
        return;
    }
    const QString running = m_environment.runningVersion.isEmpty() ? QStringLiteral("1.0") : m_environment.runningVersion;
    auto& client = m_environment.client;
    client.setMinimumFetchInterval(0);
    // The running version is the default for the latest one, so a service that names no version
    // does not announce an update.
    client.setDefaults({{latestVersionKey, running.toStdString()}, {changelogKey, ""}, {downloadURLKey, ""}, {updateURLKey, ""}});
    // The callback works on this, so the manager must outlive the fetch.
    client.fetchAndActivate([this, running, done](std::optional<std::string> error) {
        if (error) {
            fail(QString::fromStdString(*error), done);
            return;
        }
        auto& client = m_environment.client;
        QString latest = tessaroPlainNetworkText(trimmedValue(client, latestVersionKey), maximumVersionLength);
        if (latest.isEmpty())
            latest = running;
        QString link = trimmedValue(client, downloadURLKey);
        // The second key counts only when the first is blank; a first link that is refused below
        // is not replaced by it.
        if (link.isEmpty())
            link = trimmedValue(client, updateURLKey);
        const TessaroUpdateInfo info{running, latest,
                                     tessaroPlainNetworkText(trimmedValue(client, changelogKey), maximumChangelogLength),
                                     tessaroAcceptedDownloadURL(link)};
        m_isChecking = false;
        // The order is that of the running version: 1.2 running against 1.3 fetched is older,
        // hence available. An unreadable version is printed and then, like a same or newer running
        // version, reported as up to date.
        switch (tessaroRunningVersionOrder(running.toStdString(), latest.toStdString())) {
        case TessaroVersionOrder::older:
            done({TessaroUpdateResult::Available{info}});
            return;
        case TessaroVersionOrder::unparsable:
            m_environment.console("[Halvana Tessaro][Updates] unreadable version: " + latest.toStdString());
            break;
        case TessaroVersionOrder::same:
        case TessaroVersionOrder::newer:
            break;
        }
        done({TessaroUpdateResult::UpToDate{running}});
    });
}

// The manager is given a reference to the client, so m_client must be initialised before it and
// outlive it.
TessaroUpdateService::TessaroUpdateService()
    : m_client(std::make_unique<Platform::HttpRemoteConfiguration>()),
      m_manager({*m_client, [] { return Platform::remoteConfigurationResourcePath(); },
                 QCoreApplication::applicationVersion(), [](std::string_view line) { consoleLine(line); }})
{
}

TessaroUpdateService::~TessaroUpdateService() = default;

void TessaroUpdateService::checkSoonAfterLaunch()
{
    Platform::MainQueue::asyncAfter(Platform::seconds(2.0), [this] {
        // Failures and up-to-date results are dropped here, so a start without an update shows no
        // alert.
        m_manager.check([](TessaroUpdateResult result) {
            if (const auto* available = std::get_if<TessaroUpdateResult::Available>(&result.value))
                showUpdateAvailableAlert(available->info, runTessaroMessageBox,
                                         [](const QUrl& url) { Platform::Workspace::openURL(url); }, tessaroAlertParagraphWrap());
        });
    });
}

void TessaroUpdateService::checkShowingTheAlert(QWindow* owner, std::function<void(const TessaroUpdateResult&)> done)
{
    // The window may close while the check runs: the alert then stands alone.
    m_manager.check([owner = QPointer<QWindow>(owner), done = std::move(done)](TessaroUpdateResult result) {
        const TessaroAlertPresenter present = [owner](const TessaroAlert& alert) {
            return runTessaroMessageBoxOver(alert, owner);
        };
        if (const auto* available = std::get_if<TessaroUpdateResult::Available>(&result.value))
            showUpdateAvailableAlert(available->info, present, [](const QUrl& url) { Platform::Workspace::openURL(url); },
                                     tessaroAlertParagraphWrap());
        else if (const auto* current = std::get_if<TessaroUpdateResult::UpToDate>(&result.value))
            showUpToDateAlert(current->currentVersion, present);
        else if (const auto* failed = std::get_if<TessaroUpdateResult::Failed>(&result.value))
            showCheckFailedAlert(failed->message, present);
        // Runs after the alert has been closed, since the message box blocks in exec. It is called
        // for every outcome, so done must not be empty.
        done(result);
    });
}
