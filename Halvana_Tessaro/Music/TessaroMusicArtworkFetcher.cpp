/*
 * Turns a cover address into a decoded image, or none when it is refused or fails. fetch picks the
 * route by scheme: file and data addresses are read on a pool thread, while web addresses first go
 * through fetchHttp on the network manager. All successful reads meet in decodeOffMain, which
 * decodes on the pool and hands the result to the main queue. m_alive ties those late results to
 * the fetcher: once it is destroyed, pending callbacks are dropped without being called.
 */
#include "Halvana_Tessaro/Music/TessaroMusicArtworkFetcher.h"

#include "Halvana_Tessaro/Log/TessaroLogSink.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Imaging/ImageDecoding.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// Covers are drawn at most this many pixels a side.
constexpr int coverMaxDecodedSide = 1024;

void logLine(const QString& line)
{
    tessaroLog(TessaroLogTarget::console, "[Halvana Tessaro][Artwork] " + line.toStdString());
}

// What a log line shows of an address: never a whole data: payload.
QString shown(const QString& url) { return url.left(120); }

} // namespace

TessaroMusicArtworkFetcher::TessaroMusicArtworkFetcher(QObject* parent) : TessaroMusicArtworkFetcher(Limits{}, parent) {}

TessaroMusicArtworkFetcher::TessaroMusicArtworkFetcher(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits)
{
}

TessaroMusicArtworkFetcher::~TessaroMusicArtworkFetcher() = default;

std::optional<QByteArray> TessaroMusicArtworkFetcher::readRegularFile(const QString& path, qint64 maxBytes)
{
    // A negative cap is raised to 0 first; cast to unsigned directly, it would become a huge
    // limit.
    const auto bytes = Platform::Files::readRegularFile(path.toLocal8Bit().toStdString(), std::uint64_t(std::max<qint64>(maxBytes, 0)));
    if (!bytes)
        return std::nullopt;
    return QByteArray::fromStdString(bytes.value());
}

std::optional<QByteArray> TessaroMusicArtworkFetcher::dataUrlBytes(const QString& url, qint64 maxBytes)
{
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (!url.startsWith(QLatin1String("data:")) || comma < 0)
        return std::nullopt;
    // The header lies between the 5 characters of the scheme and the comma, for example
    // image/png;base64. Both the image type and the base64 ending are required.
    const QString header = url.mid(5, comma - 5);
    if (!header.startsWith(QLatin1String("image/")) || !header.endsWith(QLatin1String(";base64")))
        return std::nullopt;
    const qsizetype payload = url.size() - comma - 1;
    // An upper bound checked before decoding, so an oversized payload costs no decode. A cap of 10
    // bytes allows (10 / 3 + 1) * 4 = 16 characters.
    if (payload > (maxBytes / 3 + 1) * 4)
        return std::nullopt;
    // With the abort flag a malformed payload fails as a whole; by default Qt skips invalid
    // characters.
    auto decoded = QByteArray::fromBase64Encoding(url.mid(comma + 1).toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The exact check is still needed: the 16 characters allowed for a cap of 10 can decode to 12
    // bytes.
    if (!decoded || decoded.decoded.size() > maxBytes)
        return std::nullopt;
    return decoded.decoded;
}

// `read` runs on a pool thread, so it must carry its own copies and not touch the fetcher. Missing
// bytes skip the decoding and give none.
void TessaroMusicArtworkFetcher::decodeOffMain(std::function<std::optional<QByteArray>()> read, Done done)
{
    std::weak_ptr<bool> alive = m_alive;
    QThreadPool::globalInstance()->start([read = std::move(read), done = std::move(done), alive]() mutable {
        std::optional<QImage> image;
        if (const auto bytes = read())
            image = Platform::Imaging::decodeImage(*bytes, coverMaxDecodedSide);
        Platform::MainQueue::async([done = std::move(done), alive, image = std::move(image)] {
            // Checked on the main queue right before the call, so a fetcher destroyed there
            // earlier gets no callback.
            if (!alive.expired())
                done(image);
        });
    });
}

void TessaroMusicArtworkFetcher::fetch(const QString& url, Done done)
{
    // Copied out of the limits so that the pool closures need no access to this.
    const qint64 cap = m_limits.maxBytes;
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString path = QUrl(url).toLocalFile();
        decodeOffMain([path, cap] {
            auto bytes = readRegularFile(path, cap);
            if (!bytes)
                logLine(QStringLiteral("refused artwork file (not a regular file within the size cap): ") + path);
            return bytes;
        }, std::move(done));
        return;
    }
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        decodeOffMain([url, cap] {
            auto bytes = dataUrlBytes(url, cap);
            if (!bytes)
                logLine(QStringLiteral("refused artwork data (not a base64 image within the size cap)"));
            return bytes;
        }, std::move(done));
        return;
    }
    const QUrl parsed(url);
    const bool https = parsed.scheme() == QLatin1String("https");
    // The host must be a numeric loopback address: QHostAddress parses no names, so localhost does
    // not pass.
    const bool loopbackHttp = m_limits.allowsLoopbackHttpForTesting && parsed.scheme() == QLatin1String("http")
        && QHostAddress(parsed.host()).isLoopback();
    // A bare path without a scheme fails this test and is refused below.
    if (parsed.isValid() && (https || loopbackHttp)) {
        fetchHttp(url, std::move(done));
        return;
    }
    logLine(QStringLiteral("refused artwork address: ") + shown(url));
    // The refusal is posted to the main queue too, so callers get it the same way as a decoded
    // result.
    Platform::MainQueue::async([done = std::move(done), alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            done(std::nullopt);
    });
}

void TessaroMusicArtworkFetcher::fetchHttp(const QString& url, Done done)
{
    // Made on the first download and owned by the fetcher, so it is destroyed with it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    // Lets redirects keep or raise the security level: https may not lead to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_limits.timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    const qint64 cap = m_limits.maxBytes;
    auto overCap = std::make_shared<bool>(false);
    // The transfer timeout measures silence only: a slow endless body needs a deadline too.
    auto* deadline = new QTimer(reply);
    // The timer is a child of the reply and goes away with it. With the default 5000 ms limit the
    // whole download gets 10 s, after which the abort ends it as an error.
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(2 * m_limits.timeoutMs);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, overCap] {
        // Stops a body announced as too large before it is downloaded. A missing length reads as 0
        // and passes, which leaves the limit to the progress handler below.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) {
            *overCap = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, overCap](qint64 received, qint64) {
        // Counts what really arrives, whatever length was announced.
        if (received > cap) {
            *overCap = true;
            // The flag is set before the abort because the abort leads to finished, whose handler
            // reads it to log the reason.
            reply->abort();
        }
    });
    // Aborts, network errors and completed downloads all end here. With this as the context
    // object, the handler is disconnected when the fetcher is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, overCap, done = std::move(done)]() mutable {
        // Deferred because the reply is still emitting the signal and is read below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*overCap || reply->error() != QNetworkReply::NoError || status != 200) {
            logLine(QStringLiteral("Failed to fetch artwork: ") + shown(url) + QStringLiteral(" status=")
                    + QString::number(status) + (*overCap ? QStringLiteral(" (past the size cap)") : QString())
                    + (reply->error() != QNetworkReply::NoError ? QStringLiteral(" error=") + reply->errorString() : QString()));
            done(std::nullopt);
            return;
        }
        // The bytes are taken out here, so the pool thread works on its own copy and not on the
        // reply.
        const QByteArray body = reply->readAll();
        decodeOffMain([body] { return std::optional<QByteArray>(body); }, std::move(done));
    });
}
