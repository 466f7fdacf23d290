// The plug-in guide checked against the running host: every message the
// guide shows as sent goes, in the guide's order and on one connection, to
// the real socket, and the reply must be the one the guide shows next.
#include "RuntimeHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace RuntimeTest;
using nlohmann::json;

namespace {

struct Example {
    json sent;
    std::optional<json> reply;
    int line = 0;
};

// The guide's ```json send and ```json reply blocks, each reply paired with the send before it.
std::vector<Example> guideExamples(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Example> examples;
    std::string line, kind, body;
    int number = 0, start = 0;
    bool inBlock = false;
    while (std::getline(in, line)) {
        ++number;
        if (!inBlock && (line == "```json send" || line == "```json reply")) {
            inBlock = true;
            kind = line.substr(8);
            body.clear();
            start = number;
        } else if (inBlock && line == "```") {
            inBlock = false;
            const json parsed = json::parse(body, nullptr, false);
            EXPECT_FALSE(parsed.is_discarded()) << "line " << start << " is not JSON";
            if (kind == "send")
                examples.push_back({parsed, std::nullopt, start});
            else if (!examples.empty() && !examples.back().reply)
                examples.back().reply = parsed;
            else
                ADD_FAILURE() << "line " << start << ": a reply without a message before it";
        } else if (inBlock) {
            body += line + "\n";
        }
    }
    return examples;
}

} // namespace

TEST(PluginGuide, EveryExampleGetsTheReplyTheGuideShows)
{
    const auto examples = guideExamples(std::string(std::getenv("HALVANA_TEST_SOURCE_DIR")) + "/docs/plugins.md");
    ASSERT_GE(examples.size(), 10u);
    Runtime runtime;
    runtime.launchSelfAs("com.example.focus-timer", "Focus Timer", HalvanaJSONPluginLakeSize::normal);
    auto client = runtime.connect();
    for (const auto& example : examples) {
        ASSERT_TRUE(example.reply) << "line " << example.line << ": no reply shown";
        client->sendJSON(example.sent);
        const auto reply = client->read();
        ASSERT_TRUE(reply) << "line " << example.line << ": no reply";
        EXPECT_EQ(*reply, *example.reply) << "line " << example.line << ": got " << reply->dump();
        // Paced below the default rate, so no example meets the rate limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
    }
}
