/*
 * Fetches a flat JSON object of settings over HTTP and serves its values by key, with defaults
 * behind them. configure must first accept an endpoint from a local resource file;
 * fetchAndActivate then sends a GET whose redirects are followed one by one, each target checked
 * before it is requested. A reply, a refusal, an oversized body and the deadline all end in one
 * completion step that runs once per fetch. The active values are replaced as a whole and only by
 * a fully accepted answer.
 */
#include "Platform/RemoteConfiguration/RemoteConfiguration.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace Platform {

namespace {

// Bounds the local resource file only; answers from the network are bounded by m_limits.
constexpr qint64 maximumResourceBytes = 64 * 1024;

// m_lastFetchMs holds a reading of this clock and is compared only with later readings from here.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Scheduler::main().now().time_since_epoch()).count();
}

} // namespace

// A path named in the environment is the only candidate, so if it is no file the result is none
// and the installed places are not tried. Otherwise the program's own folder goes before the share
// folder.
std::optional<QString> remoteConfigurationResourcePath()
{
    const QString named = qEnvironmentVariable("HALVANA_TESSARO_REMOTE_CONFIGURATION");
    QStringList candidates;
    if (!named.isEmpty()) {
        candidates << named;
    } else {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QLatin1Char('/') + QLatin1String(remoteConfigurationResourceName)
                   << dir + QStringLiteral("/../share/halvana-tessaro/") + QLatin1String(remoteConfigurationResourceName);
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return std::nullopt;
}

HttpRemoteConfiguration::HttpRemoteConfiguration(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits)
{
}

HttpRemoteConfiguration::~HttpRemoteConfiguration() = default;

// Accepts https for any host, but plain http only for localhost or a literal loopback address. No
// name is looked up: any other host name gives a null QHostAddress and is refused.
bool HttpRemoteConfiguration::isAcceptableEndpoint(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool HttpRemoteConfiguration::isAcceptableRedirect(const QUrl& from, const QUrl& to)
{
    // A chain that began with https may not drop to http, not even towards a loopback address,
    // which the endpoint check alone would accept.
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return false;
    return isAcceptableEndpoint(to.toString(QUrl::FullyEncoded));
}

// The policy holds for the whole manager, so a request sent on it without getHop does not follow
// redirects by itself either.
std::unique_ptr<QNetworkAccessManager> makeRedirectCheckingNetworkManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

namespace {

// Leaves out 304, which is in the same range but names no new place.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sends one request and, when the answer is an allowed redirect, calls itself for the next. The
// handlers are shared by all hops: hop runs for each new reply, and refused or finished ends the
// chain. Only replies that are followed further are deleted here; the last one is left to the
// handlers.
void getHop(QPointer<QNetworkAccessManager> network, QNetworkRequest request, std::shared_ptr<CheckedGetHandlers> handlers,
            int redirectsLeft)
{
    // Qt follows nothing: every hop passes through the check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    // Runs before the finished signal is connected, so the caller knows the reply before any
    // outcome is reported.
    handlers->hop(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [network, request, handlers, redirectsLeft, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (reply->error() == QNetworkReply::NoError && isRedirectStatus(status) && location.isValid()) {
            // A relative target such as "/new" is resolved against the address of the current hop,
            // not that of the first request.
            const QUrl target = reply->url().resolved(location.toUrl());
            if (!HttpRemoteConfiguration::isAcceptableRedirect(reply->url(), target)) {
                handlers->refused(target, RedirectRefusal::notAllowed);
                return;
            }
            // With 1 left, one more hop is sent with 0, and a redirect from that hop is refused. A
            // manager destroyed meanwhile ends the chain in the same way.
            if (redirectsLeft <= 0 || !network) {
                handlers->refused(target, RedirectRefusal::tooMany);
                return;
            }
            // Also cuts the progress connection made in the hop handler, so a reply left behind
            // can no longer end the fetch.
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->deleteLater();
            // The copy keeps the timeout and the cache setting; only the address changes.
            QNetworkRequest next = request;
            next.setUrl(target);
            getHop(network, next, handlers, redirectsLeft - 1);
            return;
        }
        handlers->finished(reply);
    });
}

} // namespace

void getFollowingCheckedRedirects(QNetworkAccessManager& network, QNetworkRequest request, CheckedGetHandlers handlers)
{
    getHop(QPointer<QNetworkAccessManager>(&network), std::move(request),
           std::make_shared<CheckedGetHandlers>(std::move(handlers)), maximumRedirects);
}

// m_endpoint is set only on success, so a failed call leaves an earlier endpoint in use.
bool HttpRemoteConfiguration::configure(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!QFileInfo(resourcePath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than allowed is requested, which tells a file of exactly 65536 bytes from a
    // longer one.
    const QByteArray bytes = file.read(maximumResourceBytes + 1);
    if (bytes.size() > maximumResourceBytes)
        return false;
    // Unreadable JSON gives an empty object and so an empty endpoint, which the check below
    // refuses.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QString endpoint = document.object().value(QLatin1String("endpoint")).toString();
    if (!isAcceptableEndpoint(endpoint))
        return false;
    m_endpoint = endpoint;
    return true;
}

void HttpRemoteConfiguration::fetchAndActivate(std::function<void(std::optional<std::string> error)> done)
{
    if (m_endpoint.isEmpty()) {
        // Posted and not called directly, so done does not run inside this call.
        Scheduler::main().post([done] { done(std::string("The remote configuration client is not configured.")); });
        return;
    }
    // The time is recorded only after a success, so a failed fetch may be repeated at once. An
    // interval of 60 means 60000 ms; zero turns the test off.
    if (m_lastFetchMs && m_minimumInterval > 0 && monotonicMs() - *m_lastFetchMs < m_minimumInterval * 1000) {
        Scheduler::main().post([done] { done(std::nullopt); }); // the active values are fresh enough
        return;
    }
    QNetworkRequest request{QUrl(m_endpoint)};
    request.setTransferTimeout(int(m_limits.deadlineSeconds * 1000));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Made on the first fetch: without an endpoint the application never
    // loads the network stack.
    if (!m_network)
        m_network = makeRedirectCheckingNetworkManager();
    // The hop being fetched, and whether the fetch has ended.
    struct Fetch {
        QPointer<QNetworkReply> reply;
        bool finished = false;
    };
    auto fetch = std::make_shared<Fetch>();
    // Each outcome passes through here, and only the first one counts, so done runs at most once
    // per fetch.
    auto complete = [this, fetch, done](std::optional<std::string> error) {
        if (fetch->finished)
            return;
        // Must be set before finish: aborting a reply emits its finished signal, which leads back
        // here through handlers.finished.
        fetch->finished = true;
        if (fetch->reply)
            finish(fetch->reply, error);
        done(std::move(error));
    };
    // Qt's transfer timeout measures inactivity only: a slow endless body needs a deadline.
    QPointer<HttpRemoteConfiguration> self(this);
    Scheduler::main().schedule(seconds(m_limits.deadlineSeconds), [self, fetch, complete] {
        // The timer is not cancelled, so it also fires after a fetch has ended or this object is
        // gone. self is tested first because complete uses this.
        if (self && !fetch->finished)
            complete(std::string("The remote configuration service did not answer in time."));
    });
    CheckedGetHandlers handlers;
    handlers.hop = [this, fetch, complete](QNetworkReply* reply) {
        // Points to the newest hop, so a timeout aborts the request that is really running.
        fetch->reply = reply;
        connect(reply, &QNetworkReply::downloadProgress, this, [this, complete](qint64 received, qint64 total) {
            // total is -1 while the length is unknown, and then the received count alone enforces
            // the limit. A declared length over the limit ends the fetch early.
            if (received > m_limits.maximumBodyBytes || total > m_limits.maximumBodyBytes)
                complete(std::string("The remote configuration service sent too much data."));
        });
    };
    handlers.refused = [complete](const QUrl& target, RedirectRefusal why) {
        if (why == RedirectRefusal::tooMany) {
            complete("The remote configuration service redirected more than " + std::to_string(maximumRedirects) + " times.");
            return;
        }
        // The server chooses this address, so only its first 200 characters go into the message.
        complete("The remote configuration service redirected to an address that is not allowed: "
                 + target.toDisplayString().left(200).toStdString());
    };
    handlers.finished = [this, complete](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError) {
            complete(reply->errorString().toStdString());
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports 4xx and 5xx as errors above; this catches other answers without a usable
        // body, such as 204.
        if (status != 200) {
            complete("The remote configuration service answered with status " + std::to_string(status) + ".");
            return;
        }
        const QByteArray body = reply->read(m_limits.maximumBodyBytes + 1);
        if (body.size() > m_limits.maximumBodyBytes) {
            complete(std::string("The remote configuration service sent too much data."));
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            complete(std::string("The remote configuration service sent no readable configuration."));
            return;
        }
        // Filled apart from m_active, so the old values stay in use until the whole answer has
        // been read.
        std::map<std::string, std::string> values;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                values[it.key().toStdString()] = it.value().toString().toStdString();
            else if (it.value().isDouble())
                values[it.key().toStdString()] = QString::number(it.value().toDouble(), 'g', 17).toStdString();
        }
        // Activated before complete, so done already sees the new values. A key absent from this
        // answer falls back to its default.
        m_active = std::move(values);
        m_lastFetchMs = monotonicMs();
        complete(std::nullopt);
    };
    getFollowingCheckedRedirects(*m_network, request, std::move(handlers));
}

void HttpRemoteConfiguration::finish(QNetworkReply* reply, std::optional<std::string> error)
{
    // Cuts the progress connection first, so that the abort below cannot report through it.
    disconnect(reply, nullptr, this, nullptr);
    if (error && reply->isRunning())
        reply->abort();
    // Deletion is deferred because this may run inside one of the reply's own signals.
    reply->deleteLater();
}

// An active value hides the default even when it is empty. An unknown key also gives an empty
// string, so callers cannot tell the two apart.
std::string HttpRemoteConfiguration::value(const std::string& key) const
{
    if (const auto it = m_active.find(key); it != m_active.end())
        return it->second;
    if (const auto it = m_defaults.find(key); it != m_defaults.end())
        return it->second;
    return {};
}

} // namespace Platform
