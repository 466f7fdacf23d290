// Clients that try to knock the runtime over: random and truncated frames,
// floods, slow dribbling and many connections. Afterwards the next good
// client is still answered. Also run under AddressSanitizer.
#include "RuntimeHarness.h"

#include <gtest/gtest.h>

#include <random>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

std::string mutate(std::string bytes, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits && !bytes.empty(); ++i) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 3) {
        case 0: bytes[at] = static_cast<char>(byte(random)); break;
        case 1: bytes.erase(at, 1); break;
        default: bytes.insert(at, 1, static_cast<char>(byte(random))); break;
        }
    }
    return bytes;
}

void expectGoodClientAnswered(Runtime& runtime)
{
    // The rate limit is the plug-in's across all its connections: the
    // flooding ones used up its bucket, which refills within two seconds.
    runtime.scheduler.advanceSeconds(2);
    auto good = runtime.connect();
    good->sendJSON(createCommand("good", "good-request"));
    std::optional<json> reply;
    while ((reply = good->read()) && (*reply)["type"] != "response") {
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["requestID"], "good-request");
    EXPECT_EQ((*reply)["ok"], true);
}

} // namespace

TEST(HostileClients, RandomAndTruncatedFrames)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    std::mt19937 random(20261218);
    const std::string valid = createCommand("a").dump();
    for (int round = 0; round < 40; ++round) {
        auto client = runtime.connectRaw();
        std::string bytes;
        for (int i = 0; i < 8; ++i) {
            switch (random() % 4) {
            case 0: bytes += SocketClient::frame(mutate(valid, random)); break;
            case 1: bytes += SocketClient::frame(valid).substr(0, random() % (valid.size() + 4)); break;
            case 2: {
                std::string noise(random() % 600, '\0');
                for (auto& c : noise)
                    c = static_cast<char>(random());
                bytes += noise;
                break;
            }
            default: bytes += SocketClient::frame(std::string(1 + random() % 2000, static_cast<char>(random()))); break;
            }
        }
        client->sendBytes(bytes);
        if (round % 2)
            client->close();
        runtime.scheduler.runReady();
    }
    runtime.pump.settle();
    expectGoodClientAnswered(runtime);
}

TEST(HostileClients, FloodsDribblingAndManyConnections)
{
    Runtime runtime;
    runtime.launchSelfAs("com.example.self", "Self");
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < 120; ++i)
        clients.push_back(runtime.connectRaw());

    // A flood of valid frames far past the rate limit, never read.
    std::string flood;
    for (int i = 0; i < 2000; ++i)
        flood += SocketClient::frame(createCommand("f" + std::to_string(i % 50)).dump());
    clients[0]->sendBytes(flood);
    // Largest legal frames back to back.
    clients[1]->sendBytes(SocketClient::frame(std::string(262144, '[')) + SocketClient::frame(std::string(262144, ' ')));
    // A header that promises the limit, dribbled a byte at a time.
    const std::string slow = SocketClient::frame(std::string(5000, 'x'));
    for (std::size_t i = 0; i < 300; ++i) {
        clients[2]->sendBytes(slow.substr(i, 1));
        runtime.scheduler.runReady();
    }
    // Connections that open and vanish at once.
    for (int i = 0; i < 50; ++i)
        runtime.connectRaw().reset();
    runtime.pump.settle();
    // Of the 120 the plug-in opened, it holds only its share; the others
    // were closed as they came. The idle ones go, the attackers stay open
    // while the good client asks.
    EXPECT_LE(runtime.connectedCount(runtime.selfStableID()), HalvanaJSONPluginBroker::maxConnectionsPerClient);
    clients.resize(3);
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) <= 3; }));
    expectGoodClientAnswered(runtime);
    clients.clear();
    EXPECT_TRUE(runtime.pump.until([&] { return runtime.connectedCount(runtime.selfStableID()) == 0; }));
    EXPECT_TRUE(runtime.broker->isListening());
}

TEST(HostileClients, StrangersCannotGetPastTheGate)
{
    Runtime runtime;
    runtime.install("com.example.installed", "Installed", std::nullopt);
    std::vector<std::unique_ptr<RelayProcess>> strangers;
    for (int i = 0; i < 10; ++i) {
        strangers.push_back(std::make_unique<RelayProcess>(runtime.socketPath, false));
        strangers.back()->write(SocketClient::frame(createCommand("x").dump()));
    }
    for (auto& stranger : strangers)
        EXPECT_TRUE(stranger->waitEnded(runtime.pump));
    runtime.pump.settle();
    EXPECT_TRUE(runtime.manager->activeActivityRecords().empty());
    EXPECT_TRUE(runtime.manager->knownClients().empty());
    runtime.launchSelfAs("com.example.self", "Self");
    expectGoodClientAnswered(runtime);
}
