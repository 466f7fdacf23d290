/*
 * Holds one private session-bus connection and replaces it after it ends. The Disconnected signal
 * starts the retry timer; a successful retry swaps the connection under the mutex, watches it in
 * turn, and emits joined and then postAgain. For a limited time after a rejoin, new peers on the
 * bus set off postAgain once more.
 */
#include "HalvanaKit/ExtensionKit/HalvanaExtensionKitBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

class Link final : public QObject {
    Q_OBJECT
public:
    Link()
    {
        // The first use may come from any thread. The timers are children of the link and move
        // with it, so retries run on the application's thread.
        if (auto* app = QCoreApplication::instance())
            moveToThread(app->thread());
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &Link::retry);
        m_postAgain.setSingleShot(true);
        connect(&m_postAgain, &QTimer::timeout, this, &Link::postAgain);
        m_connection = connectAgain();
        // When the first attempt fails, nothing is watched and no retry is started.
        if (m_connection.isConnected())
            watch();
    }

    QDBusConnection connection()
    {
        std::lock_guard lock(m_mutex);
        return m_connection;
    }

signals:
    void joined();
    void postAgain();

private slots:
    void disconnected()
    {
        m_retryDelay = HalvanaExtensionKitBus::firstRetrySeconds;
        m_retry.start(int(m_retryDelay * 1000));
    }
    // Unique bus names start with a colon, and an empty old owner beside a new one means a peer
    // that has just connected. Starting the timer again while it runs pushes it back, so a burst
    // of peers leads to one post, 500 ms after the last.
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
    {
        // A new connection to the bus, soon after ours: it may be the host,
        // which subscribes right after it connects.
        if (name.startsWith(QLatin1Char(':')) && oldOwner.isEmpty() && !newOwner.isEmpty() && m_sinceJoin.isValid()
            && m_sinceJoin.elapsed() < postingAgainWindowMs)
            m_postAgain.start(postAgainDelayMs);
    }

private:
    // 30 * 1000 + 5000 = 35000 ms: the longest retry wait and five seconds on top.
    static constexpr int postingAgainWindowMs = int(HalvanaExtensionKitBus::longestRetrySeconds * 1000) + 5000;
    static constexpr int postAgainDelayMs = 500;

    // A name of its own each time: a dead connection keeps its name until
    // it is let go, and a name is joined only once.
    static QDBusConnection connectAgain()
    {
        static int serial = 0;
        static QString previous;
        if (!previous.isEmpty())
            QDBusConnection::disconnectFromBus(previous);
        previous = QStringLiteral("halvana-extension-kit-bus-") + QString::number(++serial);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, previous);
    }
    void watch()
    {
        // The end of the connection: the daemon went away, or was restarted.
        m_connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                             QStringLiteral("Disconnected"), this, SLOT(disconnected()));
    }
    void retry()
    {
        QDBusConnection again = connectAgain();
        if (!again.isConnected()) {
            // The waits run 0.5, 1, 2, 4, 8, 16 and then 30 s, as 32 is cut to the longest.
            m_retryDelay = std::min(m_retryDelay * 2, HalvanaExtensionKitBus::longestRetrySeconds);
            m_retry.start(int(m_retryDelay * 1000));
            return;
        }
        {
            // Other threads copy m_connection through connection(), so the swap needs the lock.
            // The reads below do without it because they run on the thread that does the swapping.
            std::lock_guard lock(m_mutex);
            m_connection = std::move(again);
        }
        watch();
        m_connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                             SLOT(nameOwnerChanged(QString,QString,QString)));
        m_sinceJoin.start();
        // Goes first, so that readers have subscribed on the new bus before the recorded posts are
        // sent there again.
        emit joined();
        emit postAgain();
    }

    std::mutex m_mutex;
    QDBusConnection m_connection{QString()};
    QTimer m_retry{this};
    QTimer m_postAgain{this};
    QElapsedTimer m_sinceJoin;
    double m_retryDelay = HalvanaExtensionKitBus::firstRetrySeconds;
};

// Made on first use and kept to the end: connections outlive the application object.
Link& link()
{
    static Link* const instance = new Link;
    return *instance;
}

} // namespace

namespace HalvanaExtensionKitBus {

QDBusConnection connection()
{
    return link().connection();
}

void whenJoined(QObject* context, std::function<void()> joined)
{
    // The context also decides on which thread the function runs, and its destruction ends the
    // subscription; null stands for the link, which is never deleted.
    QObject::connect(&link(), &Link::joined, context ? context : &link(), std::move(joined));
}

void whenToPostAgain(QObject* context, std::function<void()> postAgain)
{
    QObject::connect(&link(), &Link::postAgain, context ? context : &link(), std::move(postAgain));
}

} // namespace HalvanaExtensionKitBus

#include "HalvanaExtensionKitBus.moc"
