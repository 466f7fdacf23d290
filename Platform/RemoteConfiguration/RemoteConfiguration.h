#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace Platform {

// A remote configuration service: a few named texts fetched from the network,
// with defaults for the keys it does not deliver.
class RemoteConfigurationClient {
public:
    virtual ~RemoteConfigurationClient() = default;

    virtual bool isConfigured() const = 0;
    // Reads the client's resource; false when it names no usable endpoint.
    virtual bool configure(const QString& resourcePath) = 0;
    virtual void setMinimumFetchInterval(double seconds) = 0;
    virtual void setDefaults(std::map<std::string, std::string> defaults) = 0;
    // Fetches the newest values and makes them the active ones; `done` runs
    // on the main thread with none or the error's text.
    virtual void fetchAndActivate(std::function<void(std::optional<std::string> error)> done) = 0;
    // The active value, else the default, else empty.
    virtual std::string value(const std::string& key) const = 0;
};

// The file name of the client's resource, a JSON object naming the endpoint:
// {"endpoint": "https://example.org/halvana-tessaro/configuration.json"}.
inline constexpr const char* remoteConfigurationResourceName = "TessaroRemoteConfiguration.json";

// Where the resource installed with the application lies: the path in
// HALVANA_TESSARO_REMOTE_CONFIGURATION, else beside the executable or in
// its share folder. None when there is no such file.
std::optional<QString> remoteConfigurationResourcePath();

// The service over HTTPS: one JSON object of texts from the endpoint. Plain
// HTTP is accepted only for a loopback host (a service on this machine).
class HttpRemoteConfiguration final : public QObject, public RemoteConfigurationClient {
    Q_OBJECT
public:
    struct Limits {
        double deadlineSeconds = 15;         // the whole transfer, not only inactivity
        qint64 maximumBodyBytes = 256 * 1024;
    };

    explicit HttpRemoteConfiguration(Limits limits, QObject* parent = nullptr);
    HttpRemoteConfiguration() : HttpRemoteConfiguration(Limits{}) {}
    ~HttpRemoteConfiguration() override;

    bool isConfigured() const override { return !m_endpoint.isEmpty(); }
    bool configure(const QString& resourcePath) override;
    void setMinimumFetchInterval(double seconds) override { m_minimumInterval = seconds; }
    void setDefaults(std::map<std::string, std::string> defaults) override { m_defaults = std::move(defaults); }
    void fetchAndActivate(std::function<void(std::optional<std::string> error)> done) override;
    std::string value(const std::string& key) const override;

    // Whether an endpoint may be used: https with a host, or http on loopback.
    static bool isAcceptableEndpoint(const QString& url);
    // Whether a redirect from `from` may be followed to `to`: the target is an
    // acceptable endpoint, and https never leads to http.
    static bool isAcceptableRedirect(const QUrl& from, const QUrl& to);

private:
    void finish(QNetworkReply* reply, std::optional<std::string> error);

    Limits m_limits;
    QString m_endpoint;
    double m_minimumInterval = 0;
    std::optional<qint64> m_lastFetchMs;
    std::map<std::string, std::string> m_defaults;
    std::map<std::string, std::string> m_active;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// A manager for fetches that follow redirects only through
// getFollowingCheckedRedirects (Qt itself follows none).
std::unique_ptr<QNetworkAccessManager> makeRedirectCheckingNetworkManager();

// Why a redirect was not followed.
enum class RedirectRefusal {
    notAllowed, // the target fails HttpRemoteConfiguration::isAcceptableRedirect
    tooMany,    // more than maximumRedirects in a row
};
inline constexpr int maximumRedirects = 5;

struct CheckedGetHandlers {
    // Each hop's reply as it is sent, to watch its progress; the caller may
    // abort it (finished then gets it).
    std::function<void(QNetworkReply* reply)> hop;
    // The first redirect that is not followed, with its target.
    std::function<void(const QUrl& target, RedirectRefusal why)> refused;
    // The last hop's reply, whose answer is not a redirect; the caller's to delete.
    std::function<void(QNetworkReply* reply)> finished;
};

// GETs `request`, following redirects itself: each target, resolved against
// the address it comes from, is checked with the same rule as the first
// address (isAcceptableRedirect) and fetched once. A refused one ends the
// fetch there, before anything is sent to it. `network` must outlive the fetch.
void getFollowingCheckedRedirects(QNetworkAccessManager& network, QNetworkRequest request, CheckedGetHandlers handlers);

} // namespace Platform
