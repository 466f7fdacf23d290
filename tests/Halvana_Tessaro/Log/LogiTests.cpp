/*
 * Checks the log file and the console output around it, using real files in temporary folders.
 * Tests on the fixture log into a fresh folder, read hvta.txt back and split its lines into stamp
 * and message. The sink tests install a sink, send lines through tessaroLog or logConsoleAndFile,
 * and compare captured standard output with what the sink received. The installed sink is state
 * the tests share, so a test that installs one has to end it before it returns; a later test
 * asserts that none is present.
 */
#include "Halvana_Tessaro/Log/Logi.h"

#include "Platform/Paths/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Gives a test its own root directory and removes it afterwards, so no test sees lines logged by
// another. folder is only a path here: nothing creates it in SetUp, because creating it is part of
// what the tests expect of Logi.
class LogiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern has
        // to be a writable string, and only after the call does it hold the real path.
        std::string pattern = (fs::temp_directory_path() / "logi-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root / "HalvanaOne";
    }
    void TearDown() override { fs::remove_all(root); }

    std::string contents() const
    {
        // Binary mode keeps the bytes exactly as written. A file that cannot be opened also yields
        // an empty string, so a test that expects an empty file must check separately that the
        // file exists.
        std::ifstream in(folder / "hvta.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        // getline drops the newline and adds no empty entry after the last one: "a\nb\n" gives two
        // lines. A raw newline inside a message would therefore show up as an extra line in the
        // counts.
        std::istringstream in(contents());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    // The message part of a line: what follows the time stamp.
    static std::string messageOf(const std::string& line)
    {
        // The first "] " ends the stamp, so a message may contain "] " itself: "[time] x] y" gives
        // "x] y". For an empty line find already returns npos, and the short circuit keeps front()
        // from being called on it.
        const auto end = line.find("] ");
        return end == std::string::npos || line.front() != '[' ? "<no stamp>" : line.substr(end + 2);
    }

    fs::path root;
    fs::path folder;
};

TEST_F(LogiTest, FirstUseCreatesTheFolderAndAnEmptyFileThenAppendsStampedLines)
{
    Logi log(folder);
    EXPECT_EQ(log.logFileURL(), folder / "hvta.txt");
    // Checked before any call to log(), so it is the constructor that must create both the folder
    // and the file.
    ASSERT_TRUE(fs::is_regular_file(folder / "hvta.txt"));
    EXPECT_EQ(contents(), "");

    log.log("first");
    log.log("");
    const std::string text = contents();
    EXPECT_EQ(text.back(), '\n');
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(messageOf(lines()[0]), "first");
    EXPECT_EQ(lines()[1].substr(lines()[1].size() - 2), "] ") << "an empty message keeps the stamp and the space";
}

TEST_F(LogiTest, KeepsEarlierContentAndAppendsAfterIt)
{
    fs::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the earlier line is
    // on disk before Logi looks at the file.
    std::ofstream(folder / "hvta.txt") << "[earlier] line\n";
    Logi log(folder);
    log.log("next");
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0], "[earlier] line");
    EXPECT_EQ(messageOf(lines()[1]), "next");
}

TEST_F(LogiTest, EveryMessageIsExactlyOneUtf8Line)
{
    // Pairs of a message and the text expected in the file. Line breaks become visible escapes,
    // including a trailing one, which is not trimmed. Invalid UTF-8 gives one U+FFFD (EF BF BD)
    // for each bad byte, not one for a whole sequence: the cut-off E2 9C becomes two, the encoded
    // surrogate ED A0 80 becomes three.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Ünïcödé ✓ 日本", "Ünïcödé ✓ 日本"},
        {"two\nlines", "two\\nlines"},
        {"crlf\r\nend\n", "crlf\\r\\nend\\n"},
        {"\n", "\\n"},
        {std::string("bad \xFF byte"), "bad \xEF\xBF\xBD byte"},
        {std::string("cut \xE2\x9C"), "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("overlong \xC0\xAF"), "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("surrogate \xED\xA0\x80"), "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    Logi log(folder);
    for (const auto& [message, written] : cases)
        log.log(message);
    const auto all = lines();
    // Has to be fatal: the loop below uses the line's index in cases, and an unescaped line break
    // would make the file longer than the array.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(messageOf(all[i]), cases[i].second) << i;
}

TEST_F(LogiTest, ARemovedFileOrFolderIsCreatedAgainByTheNextCall)
{
    Logi log(folder);
    log.log("before");
    // On a POSIX system, a file handle kept open would go on writing to the removed file without
    // an error. The line can only be found again if log() notices the loss and creates the file
    // anew.
    fs::remove(folder / "hvta.txt");
    log.log("after file removal");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(messageOf(lines()[0]), "after file removal");

    // Takes away the parent as well, so reopening the file alone is not enough; the folder has to
    // be made again first.
    fs::remove_all(folder);
    log.log("after folder removal");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(messageOf(lines()[0]), "after folder removal");
}

TEST_F(LogiTest, WithoutAPlaceToWriteItReportsOnTheConsoleAndGoesOn)
{
    // A regular file in the middle of the path makes creating the folder fail whatever the user's
    // rights are, which removed write permission would not do for root.
    std::ofstream(root / "blocker") << "a file where a folder is needed";
    const fs::path impossible = root / "blocker" / "HalvanaOne";
    ::testing::internal::CaptureStdout();
    // Constructed while output is captured, because the message about the folder is expected from
    // the constructor, ahead of those from the two log() calls.
    Logi log(impossible);
    log.log("lost");
    log.log("lost too");
    const std::string console = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The rest
    // of that line is left open because it is not fixed by the test.
    EXPECT_EQ(console.rfind("Failed to create app directory in Application Support: ", 0), 0u) << console;
    // The leading newline ends the folder message. The two reports must follow each other
    // directly, one for each log() call, with nothing in between.
    EXPECT_NE(console.find("\nUnable to open log file\nUnable to open log file\n"), std::string::npos) << console;
}

TEST_F(LogiTest, RacingThreadsWriteWholeLines)
{
    Logi log(folder);
    // The long padding makes a line that is written in pieces, or mixed with another thread's,
    // likely to break the pattern checked below.
    const std::string padding(3000, 'x');
    constexpr int perThread = 150;
    auto writer = [&](int t) {
        for (int i = 0; i < perThread; ++i)
            log.log("t" + std::to_string(t) + "-" + std::to_string(i) + " " + padding);
    };
    std::thread a(writer, 0), b(writer, 1);
    // The test's own thread is the third writer. Both joins must come before the file is read, or
    // lines could still be on their way.
    writer(2);
    a.join();
    b.join();

    const auto all = lines();
    ASSERT_EQ(all.size(), 3u * perThread);
    std::set<std::string> seen;
    std::vector<int> next(3, 0);
    const std::regex shape(R"(t(\d)-(\d+) x{3000})");
    for (const auto& line : all) {
        std::smatch m;
        const std::string message = messageOf(line);
        ASSERT_TRUE(std::regex_match(message, m, shape)) << line.substr(0, 80);
        const int t = std::stoi(m[1]);
        // next[t] is the number expected from thread t, so a gap, a repeat or a swap within one
        // thread fails here. How the threads interleave is left open. As a thread writes only 0 to
        // 149, 450 lines in order also mean that none is missing.
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "each thread's lines keep their order";
    }
}

TEST(LogiTimeStamp, UsesTheFullDateAndTimeStyleOfTheLocale)
{
    // This many seconds after the Unix epoch is 22:13:20 UTC on 14 November 2023. Locale and zone
    // are passed explicitly below so that the machine's settings do not change the expected text.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    const std::string stamp = Logi::timeStamp(when, "en_US", "UTC");
    // ICU writes a narrow no-break space before the day period.
    EXPECT_EQ(stamp, "Tuesday, November 14, 2023 at 10:13:20\u202FPM Coordinated Universal Time");
    EXPECT_EQ(Logi::timeStamp(when, "de_DE", "UTC"), "Dienstag, 14. November 2023 um 22:13:20 Koordinierte Weltzeit");
    // With the default locale and zone the text depends on the machine, so only its presence can
    // be checked.
    EXPECT_FALSE(Logi::timeStamp(when).empty());
}

TEST(LogiShared, WritesToHalvanaOneInApplicationSupportAndLogsTaggedLinesTwice)
{
    std::string pattern = (fs::temp_directory_path() / "logi-shared-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Must come before standardFolder() is called below, or the sink would get the real
    // application support folder instead of the temporary one.
    Platform::Paths::setApplicationSupportForTesting(fs::path(pattern));
    // As the application's start-up installs it.
    auto sink = std::make_shared<TessaroStandardLogSink>(Logi::standardFolder());
    // The optional lets the test end the installation in the middle of its body with reset(). The
    // sink itself lives on through the test's own shared pointer.
    std::optional<TessaroLogSinkInstallation> installed(std::in_place, sink);
    EXPECT_EQ(sink->file().logFileURL(), fs::path(pattern) / "HalvanaOne" / "hvta.txt");
    EXPECT_EQ(TessaroLogSinkInstallation::current(), sink);

    ::testing::internal::CaptureStdout();
    // Tag and text are joined with nothing between them; the space in the output is the one at the
    // end of the tag.
    logConsoleAndFile("[HalvanaJSONPlugin] ", "install selected url=/tmp/a.halvanaplugin");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[HalvanaJSONPlugin] install selected url=/tmp/a.halvanaplugin\n");
    std::ifstream in(sink->file().logFileURL());
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("] [HalvanaJSONPlugin] install selected url=/tmp/a.halvanaplugin"), std::string::npos) << line;

    installed.reset();
    EXPECT_EQ(TessaroLogSinkInstallation::current(), nullptr) << "the sink before comes back";
    // Takes the override back before the folder is deleted, so later code in this process is not
    // pointed at a path that no longer exists.
    Platform::Paths::setApplicationSupportForTesting(std::nullopt);
    fs::remove_all(pattern);
}

// The application's sink: whatever a line's target, the log file has it,
// so a line a user saw on the terminal (the bus lost, an extension down) can
// be read there later; only file lines stay off the terminal.
TEST_F(LogiTest, TheStandardSinkWritesEveryLineToTheFileAndConsoleLinesToStandardOutput)
{
    struct Case {
        const char* name;
        TessaroLogTarget target;
        bool onConsole;
    };
    const Case cases[] = {
        {"a console line", TessaroLogTarget::console, true},
        {"a line for both", TessaroLogTarget::consoleAndFile, true},
        {"a file line", TessaroLogTarget::file, false},
    };
    auto sink = std::make_shared<TessaroStandardLogSink>(folder);
    TessaroLogSinkInstallation installed(sink);
    for (const auto& c : cases) {
        const std::string line = std::string("[TessaroExtensions] ") + c.name;
        ::testing::internal::CaptureStdout();
        tessaroLog(c.target, line);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.onConsole ? line + "\n" : "") << c.name;
        // Read again in each round, so that back() is the line of the current case and not one
        // from an earlier round.
        const auto written = lines();
        ASSERT_FALSE(written.empty()) << c.name;
        EXPECT_EQ(messageOf(written.back()), line) << c.name;
    }
    // One line for each case: a line meant for console and file must not reach the file twice.
    EXPECT_EQ(lines().size(), 3u);
}

TEST(TessaroLogSink, WithoutASinkConsoleLinesReachStandardOutputAndFileLinesNoFile)
{
    // A precondition, not a result: a sink left by an earlier test would take these lines and make
    // the check below meaningless.
    ASSERT_EQ(TessaroLogSinkInstallation::current(), nullptr);
    ::testing::internal::CaptureStdout();
    tessaroLog(TessaroLogTarget::console, "one");
    tessaroLog(TessaroLogTarget::file, "two");
    tessaroLog(TessaroLogTarget::consoleAndFile, "three");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one\nthree\n");
}

TEST(TessaroLogSink, AnInnerSinkTakesTheLinesUntilItEndsThenTheOuterOneAgain)
{
    // Keeps the lines in memory and marks them by target. Only file is told apart; console and
    // consoleAndFile are both recorded as "console". The view is copied into a string because the
    // recorded line is read after write() has returned.
    struct Recording final : TessaroLogSink {
        void write(TessaroLogTarget target, std::string_view line) override
        {
            lines.push_back(std::string(target == TessaroLogTarget::file ? "file " : "console ") + std::string(line));
        }
        std::vector<std::string> lines;
    };
    auto outer = std::make_shared<Recording>();
    auto inner = std::make_shared<Recording>();
    TessaroLogSinkInstallation outerInstalled(outer);
    {
        // The inner scope ends this installation before "b" is logged. The lists below show both
        // rules: while the inner sink is installed the outer one gets no copy, and afterwards the
        // outer one is current again.
        TessaroLogSinkInstallation innerInstalled(inner);
        tessaroLog(TessaroLogTarget::file, "a");
    }
    tessaroLog(TessaroLogTarget::console, "b");
    EXPECT_EQ(inner->lines, std::vector<std::string>{"file a"});
    EXPECT_EQ(outer->lines, std::vector<std::string>{"console b"});
}

} // namespace

TEST_F(LogiTest, ControlCharactersFromPeersAreWrittenAsEscapes)
{
    // A peer's program name or text must not drive the terminal or reorder what a reader sees.
    const std::pair<std::string, std::string> cases[] = {
        {"tab\there", "tab\\there"},
        {"bell\x07", "bell\\x07"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B", "c1 \\u{009b}"},
        {"bidi \xE2\x80\xAEtxt.exe", "bidi \\u{202e}txt.exe"},
        {"isolate \xE2\x81\xA6x\xE2\x81\xA9", "isolate \\u{2066}x\\u{2069}"},
        {"no-break\xC2\xA0space \xE2\x80\x94 dash", "no-break\xC2\xA0space \xE2\x80\x94 dash"},
    };
    for (const auto& [message, written] : cases)
        EXPECT_EQ(Logi::lineText(message), written) << written;
}
