// The framing alone: every fixture gives the same payloads and the same end
// however its bytes are cut, and the encoder's frames read back.
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginFrameReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Reader = HalvanaJSONPluginFrameReader;

// Encodes the length as four bytes, most significant first, so header(262145) gives 00 04 00 01.
// The braces pick the initializer-list constructor, which keeps zero bytes in the string instead
// of ending at them.
std::string header(std::uint32_t length)
{
    return {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

// What a reader makes of a byte stream: its payloads and how it stopped.
struct Outcome {
    std::vector<std::string> payloads;
    std::optional<Reader::Failure> failure; // none: waiting for more
    // Compares the payloads in order together with the failure, so one EXPECT_EQ checks the whole
    // result of a run.
    bool operator==(const Outcome&) const = default;
};

// Calls next() until it yields something other than a payload, because a single append can
// complete several frames. NeedMore leaves the failure unset; a failure is recorded and ends the
// loop as well.
void drain(Reader& reader, Outcome& outcome)
{
    for (;;) {
        auto next = reader.next();
        if (auto* payload = std::get_if<std::string>(&next)) {
            outcome.payloads.push_back(*payload);
            continue;
        }
        if (auto* failure = std::get_if<Reader::Failure>(&next))
            outcome.failure = *failure;
        return;
    }
}

// Feeds the bytes in pieces and drains after each one. The cuts are absolute offsets into the
// stream, must ascend and may not exceed its size, since each piece runs from the previous cut to
// the next. Whatever follows the last cut goes in as a final piece, so an empty list means one
// single append.
Outcome readInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts, std::size_t maxPayload,
                     std::size_t maxBuffered)
{
    Reader reader(maxPayload, maxBuffered);
    Outcome outcome;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        reader.append(std::string_view(bytes).substr(from, cut - from));
        drain(reader, outcome);
        from = cut;
    }
    reader.append(std::string_view(bytes).substr(from));
    drain(reader, outcome);
    return outcome;
}

struct Case {
    const char* name;
    std::string bytes;
    Outcome expected;
};

// Small limits keep the cases short: payloads of 1...16 bytes, at most 32 unfinished.
constexpr std::size_t smallPayload = 16;
constexpr std::size_t smallBuffer = 32;

const std::vector<Case>& cases()
{
    // The second member of each expected outcome is {} where the stream ends without a failure.
    // Literals with zero bytes are given an explicit length, as they would otherwise stop at the
    // first zero.
    static const std::vector<Case> all = {
        {"one frame", header(2) + "{}", {{"{}"}, {}}},
        {"two frames back to back", header(1) + "a" + header(2) + "bc", {{"a", "bc"}, {}}},
        {"a header alone waits", header(5), {{}, {}}},
        {"half a header waits", std::string("\0\0", 2), {{}, {}}},
        {"a cut payload waits", header(5) + "abc", {{}, {}}},
        {"a frame then a cut one", header(1) + "x" + header(3) + "y", {{"x"}, {}}},
        {"length zero", header(0), {{}, Reader::Failure::invalidLength}},
        {"exactly the limit", header(16) + std::string(16, 'p'), {{std::string(16, 'p')}, {}}},
        {"one over the limit", header(17) + std::string(17, 'p'), {{}, Reader::Failure::invalidLength}},
        {"largest header", "\xff\xff\xff\xff", {{}, Reader::Failure::invalidLength}},
        {"failure is final", header(0) + header(1) + "z", {{}, Reader::Failure::invalidLength}},
        {"good frames before a bad header still count", header(1) + "a" + header(0) + header(1) + "b",
         {{"a"}, Reader::Failure::invalidLength}},
        {"binary payload", header(4) + std::string("\0\n\xff\x01", 4), {{std::string("\0\n\xff\x01", 4)}, {}}},
    };
    return all;
}

} // namespace

TEST(FrameReader, EveryFixtureReadsTheSameCutAtEveryByte)
{
    for (const auto& c : cases()) {
        EXPECT_EQ(readInPieces(c.bytes, {}, smallPayload, smallBuffer), c.expected) << c.name;
        // Cuts at 0 and at the full size are included on purpose: they make one of the two pieces
        // empty, and an empty append must change nothing.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(readInPieces(c.bytes, {cut}, smallPayload, smallBuffer), c.expected) << c.name << " cut at " << cut;
        std::vector<std::size_t> everyByte;
        // Starting at 1 and stopping short of the size makes each piece exactly one byte: a 6-byte
        // frame gets the cuts 1 to 5.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
            everyByte.push_back(cut);
        EXPECT_EQ(readInPieces(c.bytes, everyByte, smallPayload, smallBuffer), c.expected) << c.name << " byte by byte";
    }
}

TEST(FrameReader, UnfinishedBytesPastTheBufferCapFail)
{
    // A buffer smaller than one payload: exactly the cap waits, one byte more fails.
    const std::string frame = header(12) + std::string(12, 'q');
    // The announced 12 bytes are within the payload limit of 16, so only the cap of 8 can stop
    // this frame. Twelve bytes are appended and still wait, which shows that the four header bytes
    // don't count towards the cap.
    Reader atCap(16, 8);
    atCap.append(std::string_view(frame).substr(0, 4 + 8));
    EXPECT_TRUE(std::holds_alternative<Reader::NeedMore>(atCap.next()));
    Reader overCap(16, 8);
    overCap.append(std::string_view(frame).substr(0, 4 + 9));
    auto next = overCap.next();
    ASSERT_TRUE(std::holds_alternative<Reader::Failure>(next));
    EXPECT_EQ(std::get<Reader::Failure>(next), Reader::Failure::tooMuchBuffered);
    // With these four bytes 13 payload bytes would have arrived, enough to complete the frame of
    // 12. The reader must still report the failure and not recover.
    overCap.append("more");
    EXPECT_TRUE(std::holds_alternative<Reader::Failure>(overCap.next())); // final
}

TEST(FrameReader, ProtocolLimitsAndTheEncoderAgree)
{
    constexpr std::size_t maxPayload = 262144;
    const std::string largest(maxPayload, ' ');
    // The stream is 262148 + 6 + 262148 = 524302 bytes, 14 more than the cap of 524288 used below.
    const std::string stream = encodeHalvanaJSONPluginFrame(largest) + encodeHalvanaJSONPluginFrame("{}")
        + encodeHalvanaJSONPluginFrame(largest);
    EXPECT_EQ(encodeHalvanaJSONPluginFrame("{}"), header(2) + "{}");
    // Three of the largest frames in one write: more than the buffer cap
    // together, fine because frames are cut as they come.
    const Outcome expected{{largest, "{}", largest}, {}};
    // The cuts fall inside the first header, right after it, one byte before the end of the first
    // frame, exactly at its end, two bytes into the next header, and before the last byte of the
    // stream.
    for (std::size_t cut : {std::size_t(1), std::size_t(4), maxPayload + 3, maxPayload + 4, maxPayload + 6, stream.size() - 1})
        EXPECT_EQ(readInPieces(stream, {cut}, maxPayload, 2 * maxPayload), expected) << cut;
    // No payload follows, so the length must be refused from the header alone, before any of the
    // promised bytes are waited for.
    EXPECT_EQ(readInPieces(header(maxPayload + 1), {}, maxPayload, 2 * maxPayload).failure, Reader::Failure::invalidLength);

    // A long stream of small frames keeps the buffer small.
    Reader reader(maxPayload, 2 * maxPayload);
    // Each frame is taken out before the next is appended. std::get throws if the reader returns
    // anything but a payload, so a stall can't pass unnoticed.
    for (int i = 0; i < 100000; ++i) {
        reader.append(encodeHalvanaJSONPluginFrame("frame " + std::to_string(i)));
        ASSERT_EQ(std::get<std::string>(reader.next()), "frame " + std::to_string(i));
    }
    EXPECT_EQ(reader.bufferedBytes(), 0u);
}
