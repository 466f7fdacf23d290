// The kit's posters and state readers on a session bus killed and started
// again at the same address: both follow the new bus on their own.
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityStateReader.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <stdlib.h>

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// What arrives on the activity channel of one connection.
class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(const QString& address)
    {
        // Each listener needs a name of its own, because connectToBus hands back the existing
        // connection when a name is already in use, and that one could still belong to the killed
        // bus.
        static int serial = 0;
        m_name = QStringLiteral("kit-bus-test-listener-") + QString::number(++serial);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        using namespace HalvanaActivityCenter;
        // The empty service name matches signals from whatever sender, so the listener hears the
        // kit without knowing its name on the bus.
        m_bus->connect(QString(), text(signalPath), text(signalInterface), text(signalMember), this,
                       SLOT(heard(QString)));
    }
    ~Listener() override
    {
        // Our handle goes first, since Qt keeps a connection open while a QDBusConnection object
        // still refers to it.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool isConnected() const { return m_bus->isConnected(); }
    // True means only that the message was queued, not that somebody heard it.
    bool send(const std::string& payload) const
    {
        using namespace HalvanaActivityCenter;
        QDBusMessage signal = QDBusMessage::createSignal(text(signalPath), text(signalInterface), text(signalMember));
        signal << QString::fromStdString(payload);
        return m_bus->send(signal);
    }
    // Waiting runs the event loop, which is what lets heard() be called. Texts that came earlier
    // count too, as the list is not cleared.
    bool waitToHear(const QString& part, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return heardTexts.filter(part).size() > 0; }, timeoutMs);
    }
    QStringList heardTexts;

private slots:
    void heard(const QString& payload) { heardTexts << payload; }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

// One test case. Its function starts with the bus running and the kit connected to it, as SetUp
// sees to both.
struct Row {
    const char* name;
    std::function<void(Platform::PrivateSessionBus&)> run;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const std::string bundle = "com.example.kitbus";

// The marker goes into the JSON unescaped, so it must be plain text. On the wire it is Base64, so
// a listener can't search for it as written.
std::string stateText(const char* marker)
{
    const std::string json = std::string("{\"mark\":\"") + marker + "\"}";
    return HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::updateActivityStatePayload(
        bundle, std::nullopt, HalvanaActivityBytes(json.begin(), json.end()), false, std::nullopt, 0));
}

// The kit on the bus again: its posts get through.
bool kitIsBack()
{
    // The probe is a real post: a listener or reader already on the bus may receive it, so rows
    // look for something other than "probe".
    return QTest::qWaitFor([] { return HalvanaActivityPoster::postPayloadText(stateText("probe")); }, 10000);
}

void killAndRestart(Platform::PrivateSessionBus& daemon)
{
    daemon.kill();
    QTest::qWait(200); // the kit sees the end
    ASSERT_TRUE(daemon.restart());
}

const Row rows[] = {
    {"APostAfterTheRestartReachesAListenerOnTheNewBus",
     [](Platform::PrivateSessionBus& daemon) {
         killAndRestart(daemon);
         // Made after the restart, because a plain QDBusConnection does not return to a new bus by
         // itself.
         Listener listener(daemon.address());
         ASSERT_TRUE(listener.isConnected());
         ASSERT_TRUE(kitIsBack());
         HalvanaActivityPoster::updateActivityState(bundle, std::nullopt, HalvanaActivityBytes{'1'}, false);
         // The byte '1' is 0x31, "MQ==" in Base64. The probe's state ends in "fQ==", so it can't
         // be taken for this post.
         EXPECT_TRUE(listener.waitToHear(QStringLiteral("MQ=="))) << listener.heardTexts.join('\n').toStdString();
     }},
    {"AReaderMadeBeforeTheKillGetsAPayloadSentOnTheNewBus",
     [](Platform::PrivateSessionBus& daemon) {
         HalvanaActivityStateReader reader(bundle, std::nullopt);
         killAndRestart(daemon);
         Listener sender(daemon.address());
         ASSERT_TRUE(sender.isConnected());
         ASSERT_TRUE(kitIsBack());
         // Sent again on every round: a signal sent before the reader has subscribed on the new
         // bus is lost, and the poster being back does not prove that the reader is.
         EXPECT_TRUE(QTest::qWaitFor(
             [&] {
                 sender.send(stateText("after"));
                 QTest::qWait(50);
                 return reader.state().toMap().value(QStringLiteral("mark")) == QStringLiteral("after");
             },
             5000))
             << reader.state().toString().toStdString();
     }},
    {"APostWhileTheBusIsDownReturnsFalseAndTheNextAfterItsReturnSucceeds",
     [](Platform::PrivateSessionBus& daemon) {
         daemon.kill();
         // Until the kit notices the end of the bus a post may still be accepted, so this waits
         // for the first refusal.
         EXPECT_TRUE(QTest::qWaitFor([] { return !HalvanaActivityPoster::postPayloadText(stateText("down")); }, 3000));
         QTest::qWait(700); // a retry or two find nothing
         EXPECT_FALSE(HalvanaActivityPoster::postPayloadText(stateText("down")));
         ASSERT_TRUE(daemon.restart());
         Listener listener(daemon.address());
         ASSERT_TRUE(listener.isConnected());
         EXPECT_TRUE(QTest::qWaitFor([] { return HalvanaActivityPoster::postPayloadText(stateText("back")); }, 10000));
         // The bundle identifier travels as plain text in the payload, unlike the state.
         EXPECT_TRUE(listener.waitToHear(QString::fromStdString(bundle)))
             << listener.heardTexts.join('\n').toStdString();
     }},
    {"AnActivityActiveBeforeTheKillIsPostedAgainOnTheNewBusWithItsLatestState",
     [](Platform::PrivateSessionBus& daemon) {
         HalvanaActivityPoster::setActivityActive(true, bundle, std::string("kept"), std::string("Kept"));
         // The byte '7' is 0x37, "Nw==" in Base64, which is looked for after the restart.
         HalvanaActivityPoster::updateActivityState(bundle, std::string("kept"), HalvanaActivityBytes{'7'}, false);
         // A new activation without a state keeps the last one, as the host does.
         HalvanaActivityPoster::setActivityActive(true, bundle, std::string("kept"), std::string("Kept"));
         HalvanaActivityPoster::setActivityActive(true, bundle, std::string("closed"), std::string("Closed"));
         HalvanaActivityPoster::closeActivity(bundle, std::string("closed"));
         daemon.kill();
         QTest::qWait(200);
         ASSERT_TRUE(daemon.restart());
         // Listening before the kit is back, so nothing it posts again is missed.
         Listener listener(daemon.address());
         ASSERT_TRUE(listener.isConnected());
         // There is no kitIsBack() in this row: the repeat has to come without a new post setting
         // it off. The capital and the quotes keep the title apart from the identifier "kept".
         EXPECT_TRUE(listener.waitToHear(QStringLiteral("\"Kept\""), 10000)) << listener.heardTexts.join('\n').toStdString();
         EXPECT_TRUE(listener.waitToHear(QStringLiteral("Nw=="))) << listener.heardTexts.join('\n').toStdString();
         // Absence can only be judged after giving a wrong repeat some time to arrive.
         QTest::qWait(300);
         EXPECT_TRUE(listener.heardTexts.filter(QStringLiteral("\"Closed\"")).isEmpty()) << listener.heardTexts.join('\n').toStdString();
         // The kit outlives the row, so an activity left active would be posted again in other
         // rows.
         HalvanaActivityPoster::closeActivity(bundle, std::string("kept"));
     }},
};

// All rows share one bus at one address, since the kit can't be pointed at another once it has
// connected.
class KitBusRestart : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        // mkdtemp writes the real name over the X's, so the folder variable is the path from here
        // on.
        ASSERT_TRUE(::mkdtemp(folder));
        daemon = new Platform::PrivateSessionBus(QString::fromLatin1(folder) + QStringLiteral("/bus"));
        // Before the kit first connects: it reads the session address once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", daemon->address().toUtf8().constData(), 1);
    }
    static void TearDownTestSuite()
    {
        delete daemon;
        daemon = nullptr;
        QDir(QString::fromLatin1(folder)).removeRecursively();
    }
    void SetUp() override
    {
        if (!daemon)
            GTEST_SKIP() << "dbus-daemon is not installed";
        // A row that stopped halfway may have left the bus down.
        ASSERT_TRUE(daemon->isRunning() || daemon->restart());
        ASSERT_TRUE(kitIsBack()) << "the kit does not reach the test's bus";
    }
    static inline Platform::PrivateSessionBus* daemon = nullptr;
    static inline char folder[24] = "/tmp/hv-kit-XXXXXX";
};

TEST_P(KitBusRestart, FollowsTheNewBus)
{
    GetParam().run(*daemon);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, KitBusRestart, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "HalvanaExtensionKitBusRestartTests.moc"
