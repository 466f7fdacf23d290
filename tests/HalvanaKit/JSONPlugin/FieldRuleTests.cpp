/*
 * Checks the rules for single kinds of field: text length and trimming, control characters, dates,
 * base64 data, file names, and the strict split between booleans and numbers. Most values travel
 * in a small message that is otherwise accepted, a title on a dismiss command or one component in
 * a lake, so the outcome depends on that value alone. The control character and date tests call
 * the validator's functions directly. The last test runs the entry on four threads at once.
 */
#include <chrono>
#include <thread>
#include <vector>

#include "JSONPluginTestSupport.h"

namespace {

using namespace JSONPluginTest;

// Repeats the whole unit, which may be several code points, so the count is in characters as a
// reader sees them, not in bytes.
std::string repeat(std::string_view unit, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// A dismiss command needs no other field, so only the title can be refused.
json withTitle(std::string title)
{
    json m = message("dismiss");
    m["title"] = std::move(title);
    return m;
}

struct TextCase {
    const char* name;
    std::string title;
    const char* expected;
};

TEST(HalvanaJSONPluginFieldRulesTest, TextLengthCountsUserPerceivedCharacters)
{
    // An "e" with a combining accent is two code points and three bytes, so 80 of them take 240
    // bytes and still count as 80. A flag is a pair of regional indicators and counts once. The
    // last row is longer than 80 until the blanks at its ends go, so trimming must come before
    // counting.
    const TextCase cases[] = {
        {"80 ASCII", repeat("a", 80), "ok"},
        {"81 ASCII", repeat("a", 81), "Invalid field 'title' at $."},
        {"80 letters with combining accents", repeat("e\u0301", 80), "ok"},
        {"81 letters with combining accents", repeat("e\u0301", 81), "Invalid field 'title' at $."},
        {"80 flags", repeat("\U0001F1E9\U0001F1EA", 80), "ok"},
        {"81 flags", repeat("\U0001F1E9\U0001F1EA", 81), "Invalid field 'title' at $."},
        {"80 skin-toned emoji", repeat("\U0001F44D\U0001F3FD", 80), "ok"},
        {"80 CJK", repeat("日", 80), "ok"},
        {"81 CJK", repeat("日", 81), "Invalid field 'title' at $."},
        {"80 and blanks outside", "   " + repeat("a", 80) + "\n\u2028", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(withTitle(c.title)), c.expected) << c.name;
}

TEST(HalvanaJSONPluginFieldRulesTest, TrimmingAndControlCharacters)
{
    // U+0085 is both white space and a control character: at the ends it is trimmed away, inside
    // it is refused. The control check therefore has to run after trimming. It must also look at
    // code points, since U+0080 is two bytes in UTF-8.
    const TextCase cases[] = {
        {"zero-width joiner", "a\u200Db", "Invalid field 'title' at $."},
        {"byte-order mark", "\uFEFFab", "Invalid field 'title' at $."},
        {"right-to-left mark", "a\u200Fb", "Invalid field 'title' at $."},
        {"tab between words", "a\tb", "Invalid field 'title' at $."},
        {"line feed inside", "a\nb", "Invalid field 'title' at $."},
        {"delete", "a\x7F", "Invalid field 'title' at $."},
        {"C1 control", "a\u0080b", "Invalid field 'title' at $."},
        {"next line inside", "a\u0085b", "Invalid field 'title' at $."},
        {"next line at the ends is trimmed", "\u0085ab\u0085", "ok"},
        {"no-break space inside", "a\u00A0b", "ok"},
        {"ideographic space at the ends", "\u3000ab\u3000", "ok"},
        {"emoji with variation selector", "\u2764\uFE0F", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(withTitle(c.title)), c.expected) << c.name;

    // Every trimmed character class, on both ends of an identifier.
    const std::string blanks = " \t\n\v\f\r\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000";
    json m = message("dismiss");
    m["activityID"] = blanks + "id-1" + blanks;
    EXPECT_EQ(decoded(m).activityID, std::optional<std::string>("id-1"));
    m["activityID"] = blanks;
    EXPECT_EQ(decoded(m).activityID, std::optional<std::string>(""));
    // A zero-width space is a format character, not white space.
    m["activityID"] = "\u200Bid";
    // It is neither trimmed nor allowed in an identifier, so the text is refused rather than
    // shortened to "id".
    EXPECT_EQ(outcome(m), "Invalid field 'activityID' at $.");
}

TEST(HalvanaJSONPluginFieldRulesTest, ControlCheckFunctions)
{
    using namespace HalvanaJSONPluginValidator;
    EXPECT_FALSE(containsControlCharacters("plain text é 日"));
    EXPECT_TRUE(containsControlCharacters("a\tb"));
    EXPECT_TRUE(containsControlCharacters("a\u200Db"));
    // This check tolerates tab, line feed and carriage return, which the stricter one above
    // refuses. Other controls, such as the vertical tab below, fail in both.
    EXPECT_FALSE(containsDisallowedControlCharacters("a\tb\nc\rd"));
    EXPECT_TRUE(containsDisallowedControlCharacters("a\x0B"));
    EXPECT_TRUE(containsDisallowedControlCharacters("a\uFEFF"));
    EXPECT_TRUE(containsControlCharacters(std::string_view("\xC3", 1))); // ill-formed UTF-8 never passes
}

TEST(HalvanaJSONPluginFieldRulesTest, InternetDateTimes)
{
    using namespace std::chrono;
    using HalvanaJSONPluginValidator::iso8601Date;
    // Adds the fraction as a double, so expected values are rounded in the same type. Quarters and
    // halves are exact; around the year 9999 doubles lie about 0.00003 seconds apart, so
    // .999999999 rounds up to the next second.
    auto date = [](sys_seconds whole, double fraction = 0) {
        return std::optional(HalvanaJSONPluginDate(duration<double>(double(whole.time_since_epoch().count()) + fraction)));
    };
    const sys_seconds noon = sys_days{2024y / May / 1} + 12h;
    EXPECT_EQ(iso8601Date("2024-05-01T12:00:00Z"), date(noon));
    // An offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00, and 12:00 at -05:30 is
    // 17:30.
    EXPECT_EQ(iso8601Date("2024-05-01T12:00:00.250+02:00"), date(noon - 2h, 0.25));
    EXPECT_EQ(iso8601Date("2024-05-01T12:00:00-05:30"), date(noon + 5h + 30min));
    EXPECT_EQ(iso8601Date("2024-05-01T12:00:00.5Z"), date(noon, 0.5));
    EXPECT_EQ(iso8601Date("2024-02-29T00:00:00Z"), date(sys_days{2024y / February / 29}));
    // Far years read without overflow.
    EXPECT_EQ(iso8601Date("9999-12-31T23:59:59.999999999-23:59"), date(sys_days{9999y / December / 31} + 23h + 59min + 59s + 23h + 59min, 0.999999999));
    // The offset moves this time into the year before 0, so the result must be able to go below
    // the smallest year that can be written.
    EXPECT_EQ(iso8601Date("0000-01-01T00:00:00+23:59"), date(sys_days{0y / January / 1} - 23h - 59min));
    // Nothing is trimmed or guessed here: blanks at the ends, a missing offset, an offset without
    // a colon and a dot without digits are all refused. So are the 29th of February in 2023, hour
    // 24 and second 60.
    for (std::string_view refused : {
             "2024-05-01", "2024-05-01 12:00:00Z", "2024-05-01T12:00:00", "2024-05-01T12:00Z", "2024-05-01t12:00:00z",
             "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0200", "2024-05-01T12:00:00+02", "2023-02-29T00:00:00Z",
             "2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z", "2024-05-01T12:00:60Z",
             "24-05-01T12:00:00Z", "2024-05-01T12:00:00Z ", " 2024-05-01T12:00:00Z", "2024-05-01T12:00:00+24:00", ""})
        EXPECT_EQ(iso8601Date(refused), std::nullopt) << refused;
}

// Also used for timer and progress components. The @ in an expected text stands for the
// component's path, which at() puts in.
struct ImageCase {
    const char* name;
    json image;
    const char* expected;
};

json inlineImage(std::string data, std::string mime = "image/png")
{
    return json{{"type", "image"}, {"source", "inlineData"}, {"mimeType", mime}, {"base64Data", std::move(data)}};
}

TEST(HalvanaJSONPluginFieldRulesTest, InlineImageData)
{
    // 49152 bytes are 16384 groups of three, so 65536 characters without padding.
    const std::string bytes49152(49152 / 3 * 4, 'A');
    // The extra group "AA==" adds a single byte. The text is still far below the character limit
    // of 98304, so it is the limit on decoded bytes that refuses it.
    const std::string bytes49153 = std::string(49152 / 3 * 4, 'A') + "AA==";
    // Two limits apply: 98304 characters of raw text, blanks included, and 49152 decoded bytes.
    // Foreign characters are skipped before decoding, so " Q*U-J D " reads as "QUJD", but missing
    // padding isn't made up for.
    const ImageCase cases[] = {
        {"broken into lines", inlineImage("QUJD\nREVG\r\n"), "ok"},
        {"spaces and foreign characters ignored", inlineImage(" Q*U-J D "), "ok"},
        {"padding required", inlineImage("QQ"), "Invalid field 'base64Data' at @."},
        {"padded", inlineImage("QQ=="), "ok"},
        {"padding then more data", inlineImage("QQ==QQ=="), "Invalid field 'base64Data' at @."},
        {"padding then blanks", inlineImage("QQ==  \n"), "ok"},
        {"three padding characters", inlineImage("Q==="), "Invalid field 'base64Data' at @."},
        {"lone character", inlineImage("Q"), "Invalid field 'base64Data' at @."},
        {"empty decodes to nothing", inlineImage(""), "ok"},
        {"exactly the byte limit", inlineImage(bytes49152), "ok"},
        {"one byte over", inlineImage(bytes49153), "Invalid field 'base64Data' at @."},
        {"98305 characters", inlineImage(std::string(98305, ' ')), "Invalid field 'base64Data' at @."},
        {"98304 blanks", inlineImage(std::string(98304, ' ')), "ok"},
        {"jpg without e", inlineImage("QQ==", "image/jpg"), "Invalid field 'base64Data' at @."},
        {"jpeg", inlineImage("QQ==", "image/jpeg"), "ok"},
        {"mime type missing", json{{"type", "image"}, {"source", "inlineData"}, {"base64Data", "QQ=="}},
         "Missing field 'mimeType' at @."},
        {"data missing", json{{"type", "image"}, {"source", "inlineData"}, {"mimeType", "image/png"}}, "Missing field 'base64Data' at @."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(lakeWithContent(c.image)), at(c.expected, "$.lake.content[0]")) << c.name;

    // Q is 010000 and R is 010001. The first eight bits, 01000001, are the letter A, and the
    // remaining 0001 is dropped.
    const auto command = decoded(lakeWithContent(inlineImage("QR==")));
    // Non-zero bits under the padding are accepted and dropped.
    EXPECT_EQ(command.lake->content[0].base64Data, (HalvanaJSONPluginBytes{'A'}));
}

TEST(HalvanaJSONPluginFieldRulesTest, PackageFileNames)
{
    // Takes any JSON value, so that the table can also pass a number as the name.
    auto image = [](json name) { return json{{"type", "image"}, {"source", "packageFile"}, {"fileName", std::move(name)}}; };
    const std::string name160 = std::string(156, 'n') + ".png";
    // The length limit of 160 includes the extension. Dots may appear within a name but not first
    // or side by side, and the extension is matched without regard to letter case. A blank name
    // counts as missing, a number as invalid.
    const ImageCase cases[] = {
        {"png", image("icon.png"), "ok"},
        {"upper-case extension", image("Photo.JPG"), "ok"},
        {"jpeg", image("a.b-c_d.jpeg"), "ok"},
        {"160 characters", image(name160), "ok"},
        {"161 characters", image("n" + name160), "Invalid field 'fileName' at @."},
        {"leading dot", image(".png"), "Invalid field 'fileName' at @."},
        {"two dots", image("a..png"), "Invalid field 'fileName' at @."},
        {"no extension", image("icon"), "Invalid field 'fileName' at @."},
        {"gif", image("icon.gif"), "Invalid field 'fileName' at @."},
        {"space before extension", image("icon .png"), "Invalid field 'fileName' at @."},
        {"slash", image("a/b.png"), "Invalid field 'fileName' at @."},
        {"backslash", image("a\\b.png"), "Invalid field 'fileName' at @."},
        {"colon", image("a:b.png"), "Invalid field 'fileName' at @."},
        {"blank", image("  "), "Missing field 'fileName' at @."},
        {"missing", json{{"type", "image"}, {"source", "packageFile"}}, "Missing field 'fileName' at @."},
        {"number", image(3), "Invalid field 'fileName' at @."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(lakeWithContent(c.image)), at(c.expected, "$.lake.content[0]")) << c.name;
    EXPECT_EQ(decoded(lakeWithContent(image(" icon.png\n"))).lake->content[0].fileName, std::optional<std::string>("icon.png"));
}

TEST(HalvanaJSONPluginFieldRulesTest, BooleansAndNumbersNeverMix)
{
    // Both dates are valid and in order, so countsDown is the only field that can be refused.
    auto timer = [](json countsDown) {
        return json{{"type", "timer"}, {"startDate", "2024-05-01T12:00:00Z"}, {"endDate", "2024-05-01T13:00:00Z"}, {"countsDown", countsDown}};
    };
    const ImageCase cases[] = {
        {"boolean true", timer(true), "ok"},
        {"boolean 1", timer(1), "Invalid field 'countsDown' at @."},
        {"boolean text", timer("true"), "Invalid field 'countsDown' at @."},
        {"boolean null", timer(nullptr), "Invalid field 'countsDown' at @."},
        {"number true", json{{"type", "progress"}, {"value", true}}, "Invalid field 'value' at @."},
        {"number text", json{{"type", "progress"}, {"value", "0.5"}}, "Invalid field 'value' at @."},
        {"number integer", json{{"type", "progress"}, {"value", 1}}, "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(lakeWithContent(c.image)), at(c.expected, "$.lake.content[0]")) << c.name;
}

TEST(HalvanaJSONPluginFieldRulesTest, ValidatesOnSeveralThreadsAtOnce)
{
    // Long non-ASCII titles take the grapheme-counting path on every thread.
    const std::string fits = withTitle(repeat("e\u0301", 80)).dump();
    const std::string tooLong = withTitle(repeat("e\u0301", 81)).dump();
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the vector isn't resized while they run, so no lock
    // is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it. The rest is captured by reference
        // and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (!HalvanaJSONPluginValidator::decodeCommand(fits).ok() || HalvanaJSONPluginValidator::decodeCommand(tooLong).ok())
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Read only after all joins, when no thread can still be writing.
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
