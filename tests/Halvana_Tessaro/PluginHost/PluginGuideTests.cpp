// The plug-in guide checked against the running host: every message the
// guide shows as sent goes, in the guide's order and on one connection, to
// the real socket, and the reply must be the one the guide shows next.
#include "RuntimeHarness.h"

#include <gtest/gtest.h>

#include <QImage>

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

namespace {

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A readable PNG of exactly `size` bytes: a small image with a private
// ancillary chunk before its end that decoders skip.
std::string pngOfSize(std::size_t size)
{
    std::string png = tinyPNG();
    const std::size_t end = png.size() - 12; // the IEND chunk
    const std::size_t fill = size - png.size() - 12;
    const std::string type = "prVt";
    const std::string data(fill, 'x');
    png.insert(end, bigEndian(std::uint32_t(fill)) + type + data + bigEndian(crc32(type + data)));
    return png;
}

} // namespace

// The guide names the largest image an asset message carries in one frame;
// it goes through, and one byte more cannot be framed.
TEST(PluginGuide, TheLargestAssetTheGuideNamesFitsInOneFrame)
{
    std::ifstream in(std::string(std::getenv("HALVANA_TEST_SOURCE_DIR")) + "/docs/plugins.md");
    std::stringstream guide;
    guide << in.rdbuf();
    const std::size_t largest = 196539;
    ASSERT_NE(guide.str().find("**" + std::to_string(largest) + " bytes**"), std::string::npos);

    Runtime runtime;
    runtime.launchSelfAs("com.example.focus-timer", "Focus Timer", HalvanaJSONPluginLakeSize::normal);
    struct Case {
        const char* name;
        std::size_t bytes;
        bool fits;
    };
    const Case cases[] = {{"the largest", largest, true}, {"one byte more", largest + 1, false}};
    for (const auto& c : cases) {
        auto client = runtime.connect();
        const std::string png = pngOfSize(c.bytes);
        ASSERT_EQ(png.size(), c.bytes);
        ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(png), "PNG").isNull()) << c.name;
        const json message = {{"schemaVersion", 1}, {"type", "asset"},
                              {"asset", {{"id", "a"}, {"mimeType", "image/png"}, {"base64Data", base64(png)}}}};
        const std::string payload = message.dump();
        EXPECT_EQ(payload.size() <= std::size_t(HalvanaJSONPluginProtocol::maxMessageBytes), c.fits) << c.name << " " << payload.size();
        client->sendFrame(payload);
        const auto reply = client->read();
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ((*reply)["ok"], c.fits) << c.name << ": " << reply->dump();
        if (c.fits)
            EXPECT_EQ(payload.size(), std::size_t(HalvanaJSONPluginProtocol::maxMessageBytes)) << "not the largest";
    }
}
