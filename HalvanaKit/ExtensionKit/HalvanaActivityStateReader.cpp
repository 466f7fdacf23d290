/*
 * Receives channel payloads, from the bus subscription or through deliverToAll, and turns those
 * for its own bundle and activity into a QVariant state with change signals. Both ways end in
 * handlePayloadText, where HalvanaActivityStateReading::step decides whether to ignore the
 * payload, decode its state or clear the current one. The set of living readers serves
 * deliverToAll, and the subscription is made again whenever the kit joins a new bus.
 */
#include "HalvanaKit/ExtensionKit/HalvanaActivityStateReader.h"

#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/HalvanaExtensionKitBus.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// The living readers; main thread only.
std::set<HalvanaActivityStateReader*>& liveReaders()
{
    static std::set<HalvanaActivityStateReader*> readers;
    return readers;
}

} // namespace

// m_activity is worked out from the final m_bundle, which holds because m_bundle is declared, and
// so initialised, before it.
HalvanaActivityStateReader::HalvanaActivityStateReader(const std::string& bundle, const std::optional<std::string>& activity,
                                                       QVariant initialState, bool isLiquidGlass, QObject* parent)
    : QObject(parent),
      m_bundle(bundle.empty() ? HalvanaActivityPoster::mainBundleIdentifier() : bundle),
      m_activity(HalvanaActivityIdentity::normalizedActivityIdentifier(activity, m_bundle)),
      m_state(std::move(initialState)),
      m_isLiquidGlass(isLiquidGlass)
{
    const auto subscribe = [this] {
        using namespace HalvanaActivityCenter;
        // The empty service name accepts the signal from any sender on the bus.
        m_connected = HalvanaExtensionKitBus::connection().connect(QString(), text(signalPath), text(signalInterface),
                                                                   text(signalMember), this, SLOT(handlePayloadText(QString)));
    };
    subscribe();
    // A new bus: listen there, the old subscription went with the old connection.
    HalvanaExtensionKitBus::whenJoined(this, subscribe);
    liveReaders().insert(this);
}

void HalvanaActivityStateReader::deliverToAll(const QString& payloadText)
{
    // A copy: a handler may create or destroy readers.
    const std::set<HalvanaActivityStateReader*> readers = liveReaders();
    for (auto* reader : readers) {
        // Skips a reader that an earlier handler destroyed; one created meanwhile is not in the
        // copy and misses this payload.
        if (liveReaders().count(reader))
            reader->handlePayloadText(payloadText);
    }
}

HalvanaActivityStateReader::~HalvanaActivityStateReader()
{
    liveReaders().erase(this);
    using namespace HalvanaActivityCenter;
    if (m_connected)
        HalvanaExtensionKitBus::connection().disconnect(QString(), text(signalPath), text(signalInterface), text(signalMember),
                                                        this, SLOT(handlePayloadText(QString)));
}

void HalvanaActivityStateReader::handlePayloadText(const QString& payloadText)
{
    const QByteArray utf8 = payloadText.toUtf8();
    const auto payload = HalvanaActivityCenter::payloadFromText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!payload)
        return;
    const auto step = HalvanaActivityStateReading::step(*payload, m_bundle, m_activity);
    if (step.action == HalvanaActivityReaderStep::Action::ignore)
        return;
    // Comes before decoding, so the flag changes even when the state then turns out to be
    // unreadable.
    if (step.isLiquidGlass && *step.isLiquidGlass != m_isLiquidGlass) {
        m_isLiquidGlass = *step.isLiquidGlass;
        emit isLiquidGlassChanged();
    }
    switch (step.action) {
    case HalvanaActivityReaderStep::Action::decode: {
        // Any JSON value is a state, a bare text or number included.
        const QByteArray bytes(reinterpret_cast<const char*>(step.encodedState.data()), qsizetype(step.encodedState.size()));
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson("[" + bytes + "]", &error);
        // The brackets let a bare 5 parse as [5], but they also make "1,2" and empty bytes into
        // valid arrays. The second parser sees the bytes without brackets and refuses both. On
        // failure m_state keeps the last good value.
        if (error.error != QJsonParseError::NoError || !nlohmann::json::accept(bytes.constData(), bytes.constData() + bytes.size())) {
            m_decodeError = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not one JSON value");
            emit decodeErrorChanged();
            return;
        }
        m_state = document.array().at(0).toVariant();
        emit stateChanged();
        // Signals only when there was an earlier error to take back.
        if (!m_decodeError.isEmpty()) {
            m_decodeError.clear();
            emit decodeErrorChanged();
        }
        break;
    }
    case HalvanaActivityReaderStep::Action::clear:
        // Both signals go out here, whether or not the values were already empty.
        m_state = QVariant();
        m_decodeError.clear();
        emit stateChanged();
        emit decodeErrorChanged();
        break;
    default:
        break;
    }
}
