/*
 * Decides which pairs of bundle and team identifier count as trusted, from a built-in set and a
 * remote manifest signed with Ed25519. On construction the registry tries the cached manifest; a
 * refresh fetches the manifest, then its signature, verifies the raw bytes, decodes them and
 * refuses a version below the highest accepted. Both paths end in adopt, which replaces the
 * trusted and revoked sets and records the version in the defaults; a refresh then rewrites the
 * cache. Fetching runs through callbacks, which check a liveness token before touching the
 * registry.
 */
#include "Halvana_Tessaro/Extensions/TrustedExtensionRegistry.h"

#include "Platform/Crypto/Crypto.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Paths/Paths.h"
#include "Platform/RemoteConfiguration/RemoteConfiguration.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <fstream>
#include <sstream>

using nlohmann::json;
using Error = TrustedExtensionRegistryError;

namespace {

struct DecodeFailure {
    std::string message;
};

// An explicit null counts as absent, so optional fields may be null and required ones then fail as
// missing. The pointer refers into the object and lives no longer than it does.
const json* member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string requiredText(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value)
        throw DecodeFailure{std::string(key) + " is missing"};
    if (!value->is_string())
        throw DecodeFailure{std::string(key) + " is not a text"};
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const json& object, const char* key)
{
    const json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw DecodeFailure{std::string(key) + " is not a text"};
    return value->get<std::string>();
}

// Date and time with a zone designator and no fractional seconds.
std::optional<std::chrono::system_clock::time_point> internetDate(const std::string& text)
{
    // The form with Z has 20 characters: 10 for the date, T, 8 for the time, Z. An offset such as
    // +02:00 makes it 25, with its sign at index 19 and its colon at 22. Testing the length first
    // keeps the indexed reads, text[10] included, inside the string.
    const bool zulu = text.size() == 20 && text[19] == 'Z';
    const bool offset = text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':';
    if ((!zulu && !offset) || text[10] != 'T')
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // The clock counts nanoseconds: a date it cannot hold is no date.
    using Clock = std::chrono::system_clock;
    const qint64 ms = date.toMSecsSinceEpoch();
    // With a nanosecond clock the limit is 9223372036853 ms either side of the epoch. Without the
    // test below, the multiplication by 1000000 in the final cast could overflow.
    constexpr qint64 limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count() - 1;
    if (ms > limit || ms < -limit)
        return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)));
}

TrustedExtensionRegistryEntry decodeEntry(const json& e)
{
    if (!e.is_object())
        throw DecodeFailure{"an entry is not an object"};
    TrustedExtensionRegistryEntry entry;
    entry.name = requiredText(e, "name");
    entry.bundleIdentifier = requiredText(e, "bundleIdentifier");
    entry.teamIdentifier = requiredText(e, "teamIdentifier");
    entry.developer = optionalText(e, "developer");
    entry.homepage = optionalText(e, "homepage");
    if (entry.homepage) {
        // Strict mode does not repair bad characters, and the scheme test turns away relative
        // text: example/page parses as a URL but has no scheme.
        const QUrl url(QString::fromStdString(*entry.homepage), QUrl::StrictMode);
        if (entry.homepage->empty() || !url.isValid() || url.scheme().isEmpty())
            throw DecodeFailure{"homepage is not a URL"};
    }
    // The entry's default status is verified, so an unknown word has to throw; falling through
    // would leave the pair trusted.
    const std::string status = requiredText(e, "status");
    if (status == "verified")
        entry.status = TrustedExtensionRegistryStatus::verified;
    else if (status == "revoked")
        entry.status = TrustedExtensionRegistryStatus::revoked;
    else
        throw DecodeFailure{"status " + status + " is unknown"};
    return entry;
}

bool isValidUtf8(const std::string& bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error instead of something
    // kept for a next call. The decoding runs when the result is converted to QString, so that
    // conversion has to come before hasError.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit)
{
    auto bytes = Platform::Files::readRegularFile(path.string(), limit);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

} // namespace

// Configuration.

TrustedExtensionRegistryConfiguration TrustedExtensionRegistryConfiguration::standard(const Platform::DefaultsStore& settings)
{
    TrustedExtensionRegistryConfiguration c;
    std::string endpoint = settings.stringValue(endpointSettingKey).value_or("");
    // Trailing slashes go so that base/ and base// both give base/trusted-extensions.json. A value
    // of slashes alone becomes empty and leaves both locations unset.
    while (!endpoint.empty() && endpoint.back() == '/')
        endpoint.pop_back();
    if (!endpoint.empty()) {
        c.manifestURL = endpoint + "/trusted-extensions.json";
        c.signatureURL = endpoint + "/trusted-extensions.json.sig";
    }
    c.signingPublicKeyBase64 = settings.stringValue(signingKeySettingKey).value_or("");
    return c;
}

std::set<ExtensionTrustKey> TrustedExtensionRegistryConfiguration::builtInTrustedExtensions(const Platform::DefaultsStore& settings)
{
    const auto bundle = settings.stringValue(builtInBundleIdentifierSettingKey);
    const auto team = settings.stringValue(builtInTeamIdentifierSettingKey);
    // Half a pair is no pair. A key with an empty team would otherwise match an extension that has
    // this bundle identifier and an empty team.
    if (!bundle || !team || bundle->empty() || team->empty())
        return {};
    return {{*bundle, *team}};
}

std::optional<std::string> TrustedExtensionRegistryConfiguration::signingPublicKeyData() const
{
    // Lenient decoding does not settle the length, so the size is checked here. Either failure
    // gives nullopt, which verifySignature reports as a missing key and isRemoteRegistryEnabled as
    // a disabled registry.
    auto bytes = Platform::Crypto::decodeBase64Lenient(signingPublicKeyBase64);
    if (!bytes || bytes->size() != Platform::Crypto::ed25519PublicKeySize)
        return std::nullopt;
    return bytes;
}

bool TrustedExtensionRegistryConfiguration::isRemoteRegistryEnabled() const
{
    // The cache load, refresh and the fetch all ask this gate, so an unusable key or location also
    // keeps the cached manifest from being read.
    return signingPublicKeyData() && isAcceptableLocation(manifestURL) && isAcceptableLocation(signatureURL);
}

bool TrustedExtensionRegistryConfiguration::isAcceptableLocation(const std::string& text)
{
    // The same rule as every HTTP client of ours: https, or http to this machine.
    return Platform::HttpRemoteConfiguration::isAcceptableEndpoint(QString::fromStdString(text));
}

// Manifest.

std::optional<TrustedExtensionRegistryManifest> TrustedExtensionRegistryManifest::decode(std::string_view bytes,
                                                                                         std::string* error)
{
    // The helpers throw from any depth; the handlers below turn that into nullopt. One bad entry
    // therefore discards those decoded before it, and a caller never gets part of a list.
    try {
        const json document = json::parse(bytes);
        if (!document.is_object())
            throw DecodeFailure{"the manifest is not an object"};
        TrustedExtensionRegistryManifest manifest;
        const json* version = member(document, "version");
        if (!version)
            throw DecodeFailure{"version is missing"};
        if (!version->is_number_integer())
            throw DecodeFailure{"version is not an integer"};
        // The parser keeps non-negative integers as unsigned 64-bit, so 9223372036854775808 would
        // pass the integer test and turn into a negative version on conversion. A value such as
        // 3.0 was already refused as not an integer.
        if (version->is_number_unsigned() && version->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw DecodeFailure{"version is out of range"};
        manifest.version = version->get<std::int64_t>();
        if (auto date = optionalText(document, "generatedAt")) {
            manifest.generatedAt = internetDate(*date);
            if (!manifest.generatedAt)
                throw DecodeFailure{"generatedAt is not a date"};
        }
        const json* extensions = member(document, "extensions");
        if (!extensions)
            throw DecodeFailure{"extensions is missing"};
        if (!extensions->is_array())
            throw DecodeFailure{"extensions is not an array"};
        for (const json& entry : *extensions)
            manifest.extensions.push_back(decodeEntry(entry));
        return manifest;
    } catch (const json::exception&) {
        if (error)
            *error = "the manifest is not JSON";
    } catch (const DecodeFailure& failure) {
        if (error)
            *error = failure.message;
    }
    return std::nullopt;
}

std::string TrustedExtensionRegistryError::text() const
{
    switch (kind) {
    case Kind::invalidHTTPStatus:
        return "invalidHTTPStatus(" + std::to_string(code) + ")";
    case Kind::remoteRegistryDisabled:
        return "remoteRegistryDisabled";
    case Kind::missingSigningPublicKey:
        return "missingSigningPublicKey";
    case Kind::invalidSignature:
        return "invalidSignature";
    case Kind::invalidSignatureFile:
        return "invalidSignatureFile";
    case Kind::invalidManifest:
        return "invalidManifest: " + message;
    case Kind::staleManifest:
        return "staleManifest(" + std::to_string(code) + ")";
    case Kind::bodyTooLarge:
        return "bodyTooLarge(" + std::to_string(code) + ")";
    case Kind::timedOut:
        return "timedOut";
    case Kind::transport:
    case Kind::cacheWrite:
        return message;
    }
    return message;
}

std::string trustedExtensionSignatureBytes(const std::string& body)
{
    // Raw bytes that are not UTF-8 skip the text path, and text that does not decode also falls
    // through to the raw bytes. Nothing is rejected here; verifySignature judges the result.
    if (isValidUtf8(body)) {
        std::string_view text(body);
        // A 64-byte signature is 88 Base64 characters, so a body of 89 with a final newline is cut
        // back to 88. The cast is needed because isspace has undefined behaviour for a negative
        // char other than EOF.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        if (auto decoded = Platform::Crypto::decodeBase64Lenient(text))
            return *decoded;
    }
    return body;
}

// Fetcher.

QtTrustedExtensionRegistryFetcher::QtTrustedExtensionRegistryFetcher(QObject* parent)
    : QObject(parent)
{
}

QtTrustedExtensionRegistryFetcher::~QtTrustedExtensionRegistryFetcher() = default;

void QtTrustedExtensionRegistryFetcher::get(const std::string& url, std::size_t maximumBytes, double deadlineSeconds,
                                            std::function<void(Result)> done)
{
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // This limit restarts with each bit of progress, so a slow trickle could outlast it; the
    // QTimer below covers the whole fetch, redirects included. The default 12 seconds become 12000
    // ms in both.
    request.setTransferTimeout(int(deadlineSeconds * 1000));
    // Made on the first fetch: most runs never load the registry.
    if (!m_network)
        m_network = Platform::makeRedirectCheckingNetworkManager();
    // The hop being fetched, and whether the fetch has ended.
    struct Fetch {
        QPointer<QNetworkReply> reply;
        bool finished = false;
    };
    auto fetch = std::make_shared<Fetch>();
    // Timeout, refusal, excess size and normal end all come through here, and the flag lets the
    // first one win, so done runs at most once per fetch.
    auto complete = [this, fetch, done](Result result) {
        if (fetch->finished)
            return;
        // Set before abort, because abort can emit finished at once and re-enter. Disconnecting
        // the reply cuts its signals to this object for the same reason.
        fetch->finished = true;
        if (QNetworkReply* reply = fetch->reply) {
            disconnect(reply, nullptr, this, nullptr);
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
        // Comes last, as the callback may start another fetch on this object, which is what the
        // registry does for the signature.
        done(std::move(result));
    };
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [complete, deadline] {
        complete({std::nullopt, Error{Error::Kind::timedOut}});
        deadline->deleteLater();
    });
    deadline->start(int(deadlineSeconds * 1000));
    auto tooLarge = [maximumBytes] { return Result{std::nullopt, Error{Error::Kind::bodyTooLarge, std::int64_t(maximumBytes)}}; };
    Platform::CheckedGetHandlers handlers;
    handlers.hop = [this, fetch, complete, maximumBytes, tooLarge](QNetworkReply* reply) {
        fetch->reply = reply;
        // Stops an oversized body early. The total is -1 while the length is unknown, so then the
        // received count alone decides.
        connect(reply, &QNetworkReply::downloadProgress, this, [complete, maximumBytes, tooLarge](qint64 received, qint64 total) {
            if (received > qint64(maximumBytes) || total > qint64(maximumBytes))
                complete(tooLarge());
        });
    };
    handlers.refused = [complete](const QUrl& target, Platform::RedirectRefusal why) {
        const std::string text = why == Platform::RedirectRefusal::tooMany
                                     ? "more than " + std::to_string(Platform::maximumRedirects) + " redirects"
                                     : "redirect refused to " + target.toDisplayString().left(200).toStdString();
        complete({std::nullopt, Error{Error::Kind::transport, 0, text}});
    };
    handlers.finished = [complete, maximumBytes, tooLarge, deadline](QNetworkReply* reply) {
        // A stopped timer does not reach the deleteLater in its own timeout handler, so it is
        // released here.
        deadline->stop();
        deadline->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status goes before the network error: Qt reports a 404 as both, and this order gives
        // invalidHTTPStatus(404). Without an HTTP status the error test below decides.
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            complete({std::nullopt, Error{Error::Kind::invalidHTTPStatus, status.toInt()}});
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            complete({std::nullopt, Error{Error::Kind::transport, 0, reply->errorString().toStdString()}});
            return;
        }
        // One byte past the limit tells a body of exactly the limit from a longer one: with 4096,
        // up to 4097 bytes are read, 4096 pass and 4097 fail.
        const QByteArray body = reply->read(qint64(maximumBytes) + 1);
        if (body.size() > qsizetype(maximumBytes)) {
            complete(tooLarge());
            return;
        }
        complete({body.toStdString(), std::nullopt});
    };
    Platform::getFollowingCheckedRedirects(*m_network, request, std::move(handlers));
}

// Registry.

TrustedExtensionRegistry::TrustedExtensionRegistry(Services services, Platform::DefaultsStore& defaults,
                                                   Platform::Scheduler& scheduler)
    : m_services(std::move(services)), m_defaults(defaults), m_scheduler(scheduler)
{
    // Without a usable cache both remote sets stay empty, and the built-in pairs alone are trusted
    // until a refresh succeeds.
    if (auto cached = loadCachedManifest())
        adopt(*cached);
}

void TrustedExtensionRegistry::log(const std::string& line) const
{
    if (m_services.log) {
        m_services.log(line);
        return;
    }
    tessaroLog(TessaroLogTarget::console, line);
}

bool TrustedExtensionRegistry::isTrusted(const ExtensionTrustKey& key) const
{
    // Revocation is asked first so that it beats both lists, the built-in pair included.
    if (m_revoked.count(key))
        return false;
    return m_services.builtIn.count(key) || m_remote.count(key);
}

std::set<ExtensionTrustKey> TrustedExtensionRegistry::trustedKeys(const TrustedExtensionRegistryManifest& manifest)
{
    // Collected ahead of the loop so that entry order does not matter: a pair listed as verified
    // first and revoked later is still left out.
    const auto revoked = revokedKeys(manifest);
    std::set<ExtensionTrustKey> keys;
    for (const auto& entry : manifest.extensions) {
        ExtensionTrustKey key{entry.bundleIdentifier, entry.teamIdentifier};
        if (entry.status == TrustedExtensionRegistryStatus::verified && !revoked.count(key))
            keys.insert(std::move(key));
    }
    return keys;
}

std::set<ExtensionTrustKey> TrustedExtensionRegistry::revokedKeys(const TrustedExtensionRegistryManifest& manifest)
{
    std::set<ExtensionTrustKey> keys;
    for (const auto& entry : manifest.extensions) {
        if (entry.status == TrustedExtensionRegistryStatus::revoked)
            keys.insert({entry.bundleIdentifier, entry.teamIdentifier});
    }
    return keys;
}

std::optional<std::int64_t> TrustedExtensionRegistry::highestVersion() const
{
    // Takes the larger of memory and defaults: 7 in memory and 5 stored gives 7, so a stored value
    // that is lost or lowered does not let older versions back in during this run. INT64_MIN lets
    // the stored value win when memory has none.
    std::optional<std::int64_t> highest = m_highestVersion;
    if (auto stored = m_defaults.numberValue(highestVersionKey))
        highest = std::max(highest.value_or(INT64_MIN), std::int64_t(*stored));
    return highest;
}

void TrustedExtensionRegistry::adopt(const TrustedExtensionRegistryManifest& manifest)
{
    // Both sets are replaced, not merged, so a pair the new manifest omits loses its remote trust
    // and also its revocation. The version is not judged here; callers refuse older manifests
    // beforehand.
    m_remote = trustedKeys(manifest);
    m_revoked = revokedKeys(manifest);
    const auto highest = highestVersion();
    if (!highest || manifest.version > *highest) {
        m_highestVersion = manifest.version;
        m_defaults.setNumber(highestVersionKey, double(manifest.version));
        m_defaults.synchronize();
    }
}

void TrustedExtensionRegistry::verifySignature(const std::string& signature, const std::string& data) const
{
    const auto key = m_services.configuration.signingPublicKeyData();
    if (!key)
        throw Error{Error::Kind::missingSigningPublicKey};
    // Any result other than valid ends as invalidSignature, so a check that could not be carried
    // out does not pass for success.
    if (Platform::Crypto::verifyEd25519(signature, data, *key) != Platform::Crypto::SignatureCheck::valid)
        throw Error{Error::Kind::invalidSignature};
}

std::filesystem::path TrustedExtensionRegistry::cacheDirectoryURL() const
{
    if (m_services.cacheDirectory)
        return m_services.cacheDirectory();
    return Platform::Paths::applicationSupportDirectory() / "Halvana" / "TrustedExtensions";
}

std::optional<TrustedExtensionRegistryManifest> TrustedExtensionRegistry::loadCachedManifest()
{
    if (!m_services.configuration.isRemoteRegistryEnabled())
        return std::nullopt;
    std::filesystem::path folder;
    try {
        folder = cacheDirectoryURL();
    } catch (...) {
        return std::nullopt;
    }
    const auto& c = m_services.configuration;
    const auto data = readRegularFile(folder / cacheFileName, c.maximumManifestBytes);
    const auto signature = data ? readRegularFile(folder / cacheSignatureFileName, c.maximumSignatureBytes) : std::nullopt;
    if (!data || !signature)
        return std::nullopt;
    try {
        // Verified over the exact file bytes before decoding, so content with a bad signature does
        // not reach the parser. The signature file holds the decoded bytes that writeCache stored,
        // so no Base64 step is needed.
        verifySignature(*signature, *data);
    } catch (const Error& error) {
        log("[TrustedExtensionRegistry] ignored invalid cache: " + error.text());
        return std::nullopt;
    }
    auto manifest = TrustedExtensionRegistryManifest::decode(*data);
    if (!manifest)
        return std::nullopt;
    // A signed but older manifest would bring back what a newer one revoked.
    if (const auto highest = highestVersion(); highest && manifest->version < *highest) {
        log("[TrustedExtensionRegistry] ignored invalid cache: " + Error{Error::Kind::staleManifest, manifest->version}.text());
        return std::nullopt;
    }
    // An equal version gets this far, which lets the manifest last adopted load again: with 12
    // recorded, a cached 12 is used and 11 is refused.
    return manifest;
}

std::optional<Error> TrustedExtensionRegistry::writeCache(const Verified& verified) const
{
    std::filesystem::path folder;
    try {
        folder = cacheDirectoryURL();
    } catch (const std::exception& e) {
        return Error{Error::Kind::cacheWrite, 0, e.what()};
    }
    if (!QDir().mkpath(QString::fromStdString(folder.string())))
        return Error{Error::Kind::cacheWrite, 0, "The cache folder " + folder.string() + " cannot be made."};
    // QSaveFile writes aside and replaces the target on commit, so a failed write keeps the old
    // file. The two files are not replaced as one: if just the manifest was renewed, the old
    // signature does not match it and loadCachedManifest ignores the cache.
    for (const auto& [name, bytes] : {std::pair{cacheFileName, &verified.manifestData},
                                      std::pair{cacheSignatureFileName, &verified.signatureData}}) {
        QSaveFile file(QString::fromStdString((folder / name).string()));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes->data(), qint64(bytes->size())) != qint64(bytes->size()) ||
            !file.commit())
            return Error{Error::Kind::cacheWrite, 0, "The cache file " + (folder / name).string() + " cannot be written."};
    }
    return std::nullopt;
}

void TrustedExtensionRegistry::refreshIfNeeded(std::function<void(bool)> done)
{
    const auto now = scheduler().now();
    // The date is that of the last finished attempt, failed ones included, so a failure also waits
    // out the interval. With 21600 s, a call 21599 s later gets false and one at 21600 s goes on
    // to refresh.
    if (m_lastRefreshDate && now - *m_lastRefreshDate < Platform::seconds(m_services.configuration.refreshInterval)) {
        done(false);
        return;
    }
    refresh(std::move(done));
}

void TrustedExtensionRegistry::refresh(std::function<void(bool)> done)
{
    // In these cases done runs before refresh returns, so callers must cope with a synchronous
    // answer. m_isRefreshing keeps a second fetch from overlapping the first.
    if (m_isRefreshing || !m_services.configuration.isRemoteRegistryEnabled() || !m_services.fetcher) {
        done(false);
        return;
    }
    m_isRefreshing = true;
    fetchVerifiedManifest([this, done](std::optional<Verified> verified, std::optional<Error> error) {
        // Cleared first, on failure as on success, so that done may itself call refresh.
        m_isRefreshing = false;
        m_lastRefreshDate = scheduler().now();
        if (!verified) {
            // A missing result must come with an error, so a fetcher that returns no body has to
            // fill in its error, which is passed on to here.
            log("[TrustedExtensionRegistry] refresh failed: " + error->text());
            done(false);
            return;
        }
        adopt(verified->manifest);
        // The new list is in force whether or not it reaches the disk.
        if (auto writeError = writeCache(*verified))
            log("[TrustedExtensionRegistry] cache not written: " + writeError->text());
        done(true);
    });
}

void TrustedExtensionRegistry::fetchVerifiedManifest(
    std::function<void(std::optional<Verified>, std::optional<Error>)> done)
{
    const auto& c = m_services.configuration;
    if (!c.isRemoteRegistryEnabled()) {
        done(std::nullopt, Error{Error::Kind::remoteRegistryDisabled});
        return;
    }
    // The callbacks hold no fetcher: the last owner of a network manager must
    // not be a reply it is deleting.
    std::weak_ptr<bool> alive = m_alive;
    m_services.fetcher->get(c.manifestURL, c.maximumManifestBytes, c.requestDeadline, [this, alive, done](TrustedExtensionRegistryFetcher::Result manifest) {
        // The token dies with the registry, and each callback tests it before using this, since a
        // reply can arrive after the registry is gone. In that case done is not called at all.
        if (alive.expired())
            return;
        if (!manifest.body) {
            done(std::nullopt, manifest.error);
            return;
        }
        const auto& c = m_services.configuration;
        // One after the other, never together.
        m_services.fetcher->get(c.signatureURL, c.maximumSignatureBytes, c.requestDeadline,
                     [this, alive, done, data = std::move(*manifest.body)](TrustedExtensionRegistryFetcher::Result signature) {
                         if (alive.expired())
                             return;
                         if (!signature.body) {
                             done(std::nullopt, signature.error);
                             return;
                         }
                         if (signature.body->empty()) {
                             done(std::nullopt, Error{Error::Kind::invalidSignatureFile});
                             return;
                         }
                         Verified verified;
                         verified.signatureData = trustedExtensionSignatureBytes(*signature.body);
                         try {
                             // The order matters: verify the downloaded bytes, then decode, then
                             // compare versions, so a version number counts only once its
                             // signature has held.
                             verifySignature(verified.signatureData, data);
                         } catch (const Error& error) {
                             done(std::nullopt, error);
                             return;
                         }
                         std::string reason;
                         auto decoded = TrustedExtensionRegistryManifest::decode(data, &reason);
                         if (!decoded) {
                             done(std::nullopt, Error{Error::Kind::invalidManifest, 0, reason});
                             return;
                         }
                         // Read when the signature has arrived, not when the fetch began. An equal
                         // version goes through, so an unchanged manifest still makes refresh
                         // report true.
                         if (const auto highest = highestVersion(); highest && decoded->version < *highest) {
                             done(std::nullopt, Error{Error::Kind::staleManifest, decoded->version});
                             return;
                         }
                         verified.manifest = std::move(*decoded);
                         // The closure is not mutable, so data is const here and gets copied. The
                         // cache needs the exact received bytes, as the signature covers them and
                         // not a re-encoded manifest.
                         verified.manifestData = data;
                         done(std::move(verified), std::nullopt);
                     });
    });
}
