// The HTTP client of the remote configuration against a server on loopback:
// values and defaults, status and size checks, redirects, the total deadline.
#include "Platform/RemoteConfiguration/RemoteConfiguration.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Answers every request with one canned response; `dribble` sends the body
// a byte every 50 ms and never ends.
class Server {
public:
    QByteArray response;
    bool dribble = false;
    int requests = 0;

    Server()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    if (!dribble) {
                        socket->write(response);
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{");
                    auto* timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                    timer->start(50);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/config.json").arg(m_server.serverPort()); }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    QTcpServer m_server;
};

QString resource(QTemporaryDir& dir, const QString& endpoint)
{
    const QString path = dir.filePath(QStringLiteral("TessaroRemoteConfiguration.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("{\"endpoint\": \"%1\"}").arg(endpoint).toUtf8());
    return path;
}

std::optional<std::optional<std::string>> fetch(Platform::RemoteConfigurationClient& client)
{
    std::optional<std::optional<std::string>> outcome;
    client.fetchAndActivate([&](std::optional<std::string> error) { outcome = error; });
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 10000);
    return outcome;
}

} // namespace

TEST(RemoteConfiguration, EndpointsMustBeHttpsOrLoopback)
{
    using Platform::HttpRemoteConfiguration;
    EXPECT_TRUE(HttpRemoteConfiguration::isAcceptableEndpoint(QStringLiteral("https://example.org/c.json")));
    EXPECT_TRUE(HttpRemoteConfiguration::isAcceptableEndpoint(QStringLiteral("http://127.0.0.1:8080/c.json")));
    EXPECT_TRUE(HttpRemoteConfiguration::isAcceptableEndpoint(QStringLiteral("http://localhost/c.json")));
    EXPECT_FALSE(HttpRemoteConfiguration::isAcceptableEndpoint(QStringLiteral("http://example.org/c.json")));
    EXPECT_FALSE(HttpRemoteConfiguration::isAcceptableEndpoint(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(HttpRemoteConfiguration::isAcceptableEndpoint(QString()));

    QTemporaryDir dir;
    HttpRemoteConfiguration client;
    EXPECT_FALSE(client.configure(dir.filePath(QStringLiteral("absent.json"))));
    EXPECT_FALSE(client.configure(resource(dir, QStringLiteral("ftp://example.org/x"))));
    EXPECT_FALSE(client.isConfigured());
}

TEST(RemoteConfiguration, ARedirectIsFollowedOnlyWhereTheEndpointRuleAllows)
{
    using Platform::HttpRemoteConfiguration;
    const struct {
        const char* from;
        const char* to;
        bool followed;
    } table[] = {
        {"https://example.org/c.json", "https://cdn.example.net/c.json", true},
        {"https://example.org/c.json", "http://example.net/c.json", false},
        {"https://example.org/c.json", "http://127.0.0.1/c.json", false}, // never down from https
        {"http://127.0.0.1:8080/c.json", "http://127.0.0.1:9090/c.json", true},
        {"http://127.0.0.1:8080/c.json", "http://localhost/c.json", true},
        {"http://127.0.0.1:8080/c.json", "http://example.net/c.json", false},
        {"http://127.0.0.1:8080/c.json", "http://10.0.0.2/c.json", false},
        {"http://127.0.0.1:8080/c.json", "file:///etc/passwd", false},
        {"https://example.org/c.json", "file:///etc/passwd", false},
        {"https://example.org/c.json", "ftp://example.org/c.json", false},
    };
    for (const auto& row : table)
        EXPECT_EQ(HttpRemoteConfiguration::isAcceptableRedirect(QUrl(row.from), QUrl(row.to)), row.followed)
            << row.from << " -> " << row.to;

    // Against servers on this machine: a hop to loopback is followed, one
    // elsewhere or to a file ends the fetch with the refusal.
    Server target;
    target.response = Server::ok(R"({"k": "moved"})");
    const struct {
        QString location;
        bool followed;
        const char* refused; // the refusal's address, when ours
    } hops[] = {
        {target.url(), true, nullptr},
        {QStringLiteral("http://192.0.2.7:9/c.json"), false, "http://192.0.2.7:9/c.json"},
        {QStringLiteral("file:///etc/passwd"), false, "file:///etc/passwd"},
    };
    for (const auto& hop : hops) {
        Server server;
        server.response = "HTTP/1.1 302 Found\r\nLocation: " + hop.location.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
        QTemporaryDir dir;
        HttpRemoteConfiguration client;
        ASSERT_TRUE(client.configure(resource(dir, server.url())));
        const int before = target.requests;
        const auto outcome = fetch(client);
        ASSERT_TRUE(outcome) << hop.location.toStdString();
        if (hop.followed) {
            EXPECT_FALSE(*outcome) << outcome->value_or("");
            EXPECT_EQ(client.value("k"), "moved");
            EXPECT_EQ(target.requests, before + 1);
        } else {
            ASSERT_TRUE(*outcome) << hop.location.toStdString();
            EXPECT_EQ(**outcome, std::string("The remote configuration service redirected to an address that is "
                                             "not allowed: ") + hop.refused);
            EXPECT_EQ(client.value("k"), "");
        }
    }
}

// A chain of redirects is checked hop by hop with the first address's rule:
// loopback, then `localhost`, then a plain-http address elsewhere ends with
// the refusal naming that address, and each loopback hop is asked once.
TEST(RemoteConfiguration, EveryHopOfARedirectChainIsCheckedAndFetchedOnce)
{
    const struct {
        const char* name;
        QString last;        // where the second loopback hop sends the client
        const char* refused; // the refusal's address; none: the chain ends at `target`
    } chains[] = {
        {"to plain http elsewhere", QStringLiteral("http://192.0.2.7:9/c.json"), "http://192.0.2.7:9/c.json"},
        {"onward to https", QStringLiteral("https://localhost:1/c.json"), nullptr},
        {"back to loopback", QString(), nullptr},
    };
    for (const auto& chain : chains) {
        Server target;
        target.response = Server::ok(R"({"k": "moved"})");
        Server second; // reached as `localhost`
        const QString last = chain.last.isEmpty() ? target.url() : chain.last;
        second.response = "HTTP/1.1 302 Found\r\nLocation: " + last.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
        Server first;
        const QString viaName = QStringLiteral("http://localhost:%1/c.json").arg(QUrl(second.url()).port());
        first.response = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + viaName.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
        QTemporaryDir dir;
        Platform::HttpRemoteConfiguration client;
        ASSERT_TRUE(client.configure(resource(dir, first.url())));
        const auto outcome = fetch(client);
        ASSERT_TRUE(outcome) << chain.name;
        EXPECT_EQ(first.requests, 1) << chain.name;
        EXPECT_EQ(second.requests, 1) << chain.name;
        if (chain.refused) {
            ASSERT_TRUE(*outcome) << chain.name;
            EXPECT_EQ(**outcome, std::string("The remote configuration service redirected to an address that is not allowed: ") +
                                     chain.refused) << chain.name;
            EXPECT_EQ(client.value("k"), "") << chain.name;
        } else if (chain.last.isEmpty()) {
            EXPECT_FALSE(*outcome) << chain.name << ": " << **outcome;
            EXPECT_EQ(target.requests, 1) << chain.name;
            EXPECT_EQ(client.value("k"), "moved") << chain.name;
        } else {
            // Followed (https is allowed from plain http); nobody answers there.
            ASSERT_TRUE(*outcome) << chain.name;
            EXPECT_EQ((*outcome)->find("redirected to an address that is not allowed"), std::string::npos) << **outcome;
        }
    }
}

TEST(RemoteConfiguration, FetchedTextsReplaceTheDefaults)
{
    Server server;
    server.response = Server::ok(R"({"tessaro_latest_version": "1.4", "tessaro_changelog": "New.", "other": 3})");
    QTemporaryDir dir;
    Platform::HttpRemoteConfiguration client;
    ASSERT_TRUE(client.configure(resource(dir, server.url())));
    client.setDefaults({{"tessaro_latest_version", "1.0"}, {"tessaro_update_url", "u"}});
    EXPECT_EQ(client.value("tessaro_latest_version"), "1.0");
    const auto outcome = fetch(client);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(client.value("tessaro_latest_version"), "1.4");
    EXPECT_EQ(client.value("tessaro_changelog"), "New.");
    EXPECT_EQ(client.value("tessaro_update_url"), "u");
    EXPECT_EQ(client.value("other"), "3");

    // A minimum interval of zero goes to the service every time.
    fetch(client);
    EXPECT_EQ(server.requests, 2);
}

TEST(RemoteConfiguration, BadAnswersAreErrorsAndKeepTheActiveValues)
{
    struct Row {
        const char* name;
        QByteArray response;
    };
    const Row rows[] = {
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"not JSON", Server::ok("<html>")},
        {"not an object", Server::ok("[1]")},
        {"too large", Server::ok("{\"a\": \"" + QByteArray(300 * 1024, 'x') + "\"}")},
    };
    for (const auto& row : rows) {
        Server server;
        server.response = row.response;
        QTemporaryDir dir;
        Platform::HttpRemoteConfiguration client;
        ASSERT_TRUE(client.configure(resource(dir, server.url())));
        client.setDefaults({{"k", "default"}});
        const auto outcome = fetch(client);
        ASSERT_TRUE(outcome) << row.name;
        EXPECT_TRUE(*outcome) << row.name;
        EXPECT_EQ(client.value("k"), "default") << row.name;
    }
}

TEST(RemoteConfiguration, AServiceThatNeverFinishesFailsAtTheDeadline)
{
    Server server;
    server.dribble = true;
    QTemporaryDir dir;
    Platform::HttpRemoteConfiguration client({0.5, 256 * 1024});
    ASSERT_TRUE(client.configure(resource(dir, server.url())));
    const auto outcome = fetch(client);
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(**outcome, "The remote configuration service did not answer in time.");
}
