/*
 * Runs the settings store on real files in a temporary directory. Several tests write in an inner
 * block, so that the store is destroyed and its values are on disk, and then open a second store
 * on the same path to see what was kept. Others write the file by hand, damaged, too large or not
 * a regular file, and check what opening it keeps, sets aside and reports. The reporter is shared
 * by all stores: a test installs it before the store it watches and clears it before the captured
 * list goes away.
 */
#include "Platform/Defaults/DefaultsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// googletest builds a new fixture for each test, so each one starts with an empty directory that
// is deleted with the fixture. file() just names the path, and nothing exists there until a store
// or a test writes it.
class DefaultsStoreTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("domain.conf")); }
    QTemporaryDir dir;
};

TEST_F(DefaultsStoreTest, EachKindReadsBackAsWrittenAndSurvivesAReopen)
{
    const std::string json = R"({"plugin.a":{"enabled":true},"x":"\u00e9"})";
    // A zero byte, a byte that is not valid UTF-8, a line break and characters with a meaning in
    // the file's syntax. The length is given because the text starts with the zero byte.
    const std::string binary("\0\xff\n=[]@", 7);
    // Values that lose something when written with too few digits: 0.1 + 0.2 needs 17 of them to
    // differ from 0.3, and 5e-324 is the smallest positive double. They are compared for equality,
    // with no tolerance.
    const double numbers[] = {0.1 + 0.2, -1e300, 5e-324, 12345678901234567.0, -2.5, 10.0};
    {
        DefaultsStore store(file());
        store.setBool("HalvanaTessaro.externalPill", false);
        store.setBool("HalvanaTessaro.musicLiveActivity", true);
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            store.setNumber("n" + std::to_string(i), numbers[i]);
        store.setString("HalvanaTessaro.notchGlassStyle", "liquidGlass");
        store.setString("empty", "");
        store.setData("halvanaJSONPluginConfigurations", json);
        store.setData("binary", binary);
        store.setString("with/slash", "slash");
        store.setString("with\\backslash", "backslash");
    }
    DefaultsStore store(file());
    // A stored false must come back as false, not as "no value".
    EXPECT_EQ(store.boolValue("HalvanaTessaro.externalPill"), false);
    EXPECT_EQ(store.boolValue("HalvanaTessaro.musicLiveActivity"), true);
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(store.numberValue("n" + std::to_string(i)), numbers[i]) << i;
    EXPECT_EQ(store.stringValue("HalvanaTessaro.notchGlassStyle"), "liquidGlass");
    // An empty string is a value too and must stay distinct from an absent key.
    EXPECT_EQ(store.stringValue("empty"), "");
    EXPECT_EQ(store.dataValue("halvanaJSONPluginConfigurations"), json);
    EXPECT_EQ(store.dataValue("binary"), binary);
    EXPECT_EQ(store.stringValue("with/slash"), "slash");
    EXPECT_EQ(store.stringValue("with\\backslash"), "backslash");
    EXPECT_FALSE(store.contains("with")) << "a slash does not make a group";
}

TEST_F(DefaultsStoreTest, AReadOfAnotherKindOrAnAbsentKeyGivesNone)
{
    DefaultsStore store(file());
    store.setBool("bool", true);
    store.setNumber("number", 1);
    // The values are chosen to tempt a conversion: the text "true" is not a bool, and the data "1"
    // is neither a number nor a string.
    store.setString("string", "true");
    store.setData("data", "1");
    EXPECT_FALSE(store.numberValue("bool"));
    EXPECT_FALSE(store.stringValue("bool"));
    EXPECT_FALSE(store.boolValue("number"));
    EXPECT_FALSE(store.boolValue("string"));
    EXPECT_FALSE(store.dataValue("string"));
    EXPECT_FALSE(store.numberValue("data"));
    EXPECT_FALSE(store.stringValue("data"));
    EXPECT_FALSE(store.boolValue("absent"));
    EXPECT_FALSE(store.dataValue("absent"));
    EXPECT_FALSE(store.contains("absent"));
}

TEST_F(DefaultsStoreTest, UnreadableValuesInTheFileGiveNone)
{
    {
        std::ofstream out(file().toStdString());
        // The first letter inside @ByteArray( ) tells the kind, and the value follows it: "strue"
        // is the string "true". The other entries break this in different ways: no wrapper, no
        // letter, an unknown letter, or a value that does not fit its kind.
        out << "[General]\n"
               "plain=hello\n"
               "badBool=@ByteArray(b2)\n"
               "badNumber=@ByteArray(nabc)\n"
               "untagged=@ByteArray()\n"
               "unknownKind=@ByteArray(zzz)\n"
               "good=@ByteArray(strue)\n";
    }
    DefaultsStore store(file());
    EXPECT_FALSE(store.stringValue("plain"));
    EXPECT_FALSE(store.dataValue("plain"));
    EXPECT_FALSE(store.boolValue("badBool"));
    EXPECT_FALSE(store.numberValue("badNumber"));
    EXPECT_FALSE(store.stringValue("untagged"));
    EXPECT_FALSE(store.dataValue("unknownKind"));
    EXPECT_EQ(store.stringValue("good"), "true");
}

TEST_F(DefaultsStoreTest, RemovingAKeyLeavesTheOthers)
{
    DefaultsStore store(file());
    store.setString("a", "1");
    // Both keys begin with the removed one, so removal has to match the whole key and treat
    // neither "." nor "/" as a level below it.
    store.setString("a.b", "2");
    store.setString("a/b", "3");
    store.remove("a");
    EXPECT_FALSE(store.contains("a"));
    EXPECT_EQ(store.stringValue("a.b"), "2");
    EXPECT_EQ(store.stringValue("a/b"), "3");
    // Removing an absent key is allowed and does nothing.
    store.remove("never-there");
}

TEST_F(DefaultsStoreTest, RemovingTheDomainRemovesEveryKeyAlsoOnDisk)
{
    {
        DefaultsStore store(file());
        store.setBool("tessaroOnboardingCompletedKey", true);
        store.setString("HalvanaTessaro.selectedScreenID", "42");
        // Puts the keys on disk first. Without this the removal might have just memory to clear,
        // and the check after reopening would prove little.
        store.synchronize();
        store.removeDomain();
        EXPECT_FALSE(store.contains("tessaroOnboardingCompletedKey"));
        EXPECT_FALSE(store.contains("HalvanaTessaro.selectedScreenID"));
        // The store stays usable after its domain was removed, and this write must not bring the
        // old keys back to the file.
        store.setBool("after", true);
    }
    DefaultsStore reopened(file());
    EXPECT_FALSE(reopened.contains("tessaroOnboardingCompletedKey"));
    EXPECT_EQ(reopened.boolValue("after"), true);
}

TEST_F(DefaultsStoreTest, AnotherThreadSeesTheMainThreadsWriteAtOnce)
{
    DefaultsStore store(file());
    store.setData("halvanaJSONPluginConfigurations", "{\"a\":1}");
    std::optional<std::string> seen;
    // join() finishes the thread before seen is read, so the plain variable needs no lock.
    std::thread([&] { seen = store.dataValue("halvanaJSONPluginConfigurations"); }).join();
    EXPECT_EQ(seen, "{\"a\":1}");

    // The other direction: a write made on a second thread is visible here without a
    // synchronize().
    std::thread([&] { store.setBool("fromBroker", true); }).join();
    EXPECT_EQ(store.boolValue("fromBroker"), true);
}

TEST_F(DefaultsStoreTest, ConcurrentReadersAndAWriterNeverSeeATornValue)
{
    DefaultsStore store(file());
    // Each value is one letter repeated, so any mixture of two writes differs from both and is
    // noticed.
    const std::string a(2000, 'a');
    const std::string b(2000, 'b');
    store.setData("k", a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const auto v = store.dataValue("k");
            // A missing value counts as torn too: the key is set before the reader starts and is
            // not removed.
            if (!v || (*v != a && *v != b))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        store.setData("k", i % 2 ? a : b);
    // Must come before join(), since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// Another process rewrites the file in place (truncate, then refill it a
// few bytes at a time) over and over, with the keys it had at the start,
// while this process adds keys and writes: no key is lost, neither the
// file's nor this process's, in memory or on disk; the kept keys are logged.
TEST_F(DefaultsStoreTest, ATornReadLosesNoKey)
{
    const int stored = 40;
    {
        DefaultsStore store(file());
        for (int i = 0; i < stored; ++i)
            store.setString("stored." + std::to_string(i), std::string(40, char('a' + i % 26)));
        store.setBool("tessaroOnboardingCompletedKey", true);
    }
    QFile original(file());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The file as it was before this process added keys. The writer puts these bytes back again
    // and again, and so wipes the added keys from the disk each time.
    const QByteArray content = original.readAll();
    original.close();

    std::vector<std::string> lines;
    DefaultsStore::setReporter([&](const std::string& line) { lines.push_back(line); });
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string path = file().toStdString();
        while (!stop) {
            // O_TRUNC empties the file at once, so from here until the last piece is written a
            // reader finds it empty or cut short. There is no O_CREAT: if the file is absent for a
            // moment, the open fails and the loop tries again.
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Pieces of 97 bytes end in the middle of lines, so a reader can meet half an entry as
            // well as missing ones.
            for (qsizetype at = 0; at < content.size(); at += 97) {
                [[maybe_unused]] const ssize_t n = ::write(fd, content.constData() + at, size_t(std::min<qsizetype>(97, content.size() - at)));
                ::usleep(50);
            }
            ::close(fd);
            ::usleep(10'000); // whole for a while, as between the saves of another program
        }
    });
    int added = 0;
    {
        DefaultsStore store(file());
        // Long enough for the writer to cut many reads short.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        // Goes on until both conditions are met: at least 60 keys added and the time used up.
        for (; added < 60 || std::chrono::steady_clock::now() < until; ++added) {
            store.setNumber("added." + std::to_string(added), added);
            store.synchronize();
            // Samples the stored keys 0, 7, 14, 21, 28 and 35, right after a synchronize() that
            // may have read a cut file.
            for (int j = 0; j < stored; j += 7)
                EXPECT_TRUE(store.stringValue("stored." + std::to_string(j))) << "in memory, after write " << added;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop = true;
        // The writer must be finished before the last synchronize(). Otherwise it could put the
        // old content back after it, and the added keys would be missing from the file.
        writer.join();
        store.synchronize();
        for (int i = 0; i < added; ++i)
            EXPECT_EQ(store.numberValue("added." + std::to_string(i)), std::optional<double>(i)) << i;
    }
    // The reporter holds a reference to lines, so it is cleared before the test ends.
    DefaultsStore::setReporter({});
    DefaultsStore reopened(file());
    for (int i = 0; i < stored; ++i)
        EXPECT_TRUE(reopened.stringValue("stored." + std::to_string(i))) << "stored." << i;
    EXPECT_EQ(reopened.boolValue("tessaroOnboardingCompletedKey"), std::optional<bool>(true));
    int lost = 0;
    // Lost keys are counted, not checked one by one, so a failure shows its size in a single
    // message.
    for (int i = 0; i < added; ++i)
        lost += reopened.numberValue("added." + std::to_string(i)) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "keys this process wrote are gone from the file";
    // Without a cut read the test would pass without having tried anything, so it asks for proof
    // in the log that one took place.
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("kept them") != std::string::npos; });
    EXPECT_TRUE(logged) << "the writer never cut a read short: the test shows nothing";
}

TEST_F(DefaultsStoreTest, TheStandardStoreCanBeReplacedForTests)
{
    DefaultsStore& real = DefaultsStore::standard();
    DefaultsStore store(file());
    // The store is handed over by address, so it has to be taken back with nullptr before the
    // local one is destroyed. Otherwise standard() would refer to a dead object.
    DefaultsStore::setStandardForTesting(&store);
    EXPECT_EQ(&DefaultsStore::standard(), &store);
    DefaultsStore::setStandardForTesting(nullptr);
    EXPECT_EQ(&DefaultsStore::standard(), &real);
}

} // namespace

namespace {

// Every value the store writes, as a file of lines: the valid lines to keep around a damaged one.
std::string writtenDomain(const QString& path)
{
    {
        // Closed at the end of the block, before the file is read, so that the values have been
        // written out.
        DefaultsStore store(path);
        store.setString("before", "kept");
        store.setData("halvanaInstalledJSONPlugins", R"([{"identifier":"com.example.timer"}])");
        store.setString("after", "kept too");
    }
    std::ifstream in(path.toStdString());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(DefaultsStoreTest, AMalformedLineCostsOnlyItself)
{
    struct Case {
        const char* name;
        std::string line;
    };
    // Each line could take its neighbours along in a loose parser: an open quote or a trailing
    // backslash can swallow the next line, and a group header could move the entries after it out
    // of [General].
    const Case cases[] = {
        {"unterminated quote", "broken=\"never closed"},
        {"group header without its end", "[broken"},
        {"line running on into the next", "broken=@ByteArray(s\\"},
        {"no key and value", "just words"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("damaged.conf"));
        QFile::remove(path);
        // The cases share one path, so what the case before left beside the file has to go too.
        QFile::remove(path + QStringLiteral(".malformed"));
        std::string text = writtenDomain(path);
        // The damaged line goes just after the first entry, before the plug-in list.
        const auto firstEntry = text.find("before=");
        ASSERT_NE(firstEntry, std::string::npos) << c.name;
        const auto lineEnd = text.find('\n', firstEntry);
        text.insert(lineEnd + 1, c.line + "\n");
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the store opens it.
        std::ofstream(path.toStdString()) << text;

        std::vector<std::string> reports;
        DefaultsStore::setReporter([&](const std::string& line) { reports.push_back(line); });
        DefaultsStore store(path);
        // Cleared right after opening, so the reports counted below come from reading the file and
        // not from later writes.
        DefaultsStore::setReporter({});
        EXPECT_EQ(store.stringValue("before"), "kept") << c.name;
        EXPECT_EQ(store.dataValue("halvanaInstalledJSONPlugins"), R"([{"identifier":"com.example.timer"}])") << c.name;
        EXPECT_EQ(store.stringValue("after"), "kept too") << c.name;
        // One report for one bad line: the lines around it must not be reported as well.
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_NE(reports[0].find("set aside malformed line"), std::string::npos) << c.name;
        // Nothing is lost: the line waits beside the file.
        std::ifstream aside((path + QStringLiteral(".malformed")).toStdString());
        const std::string asideText(std::istreambuf_iterator<char>(aside), {});
        EXPECT_EQ(asideText, c.line + "\n") << c.name;
    }
}

// An oversized file keeps what fits: its largest values go (largest first,
// until the rest fits), the original waits whole beside it, and the log gives
// the size the file had.
TEST_F(DefaultsStoreTest, AnOversizedFileKeepsWhatFitsAndWritesPastTheLimitAreRefused)
{
    const std::size_t limit = DefaultsStore::maximumFileBytes;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::size_t>> large; // key, value bytes, after "small"
        std::vector<std::string> kept, gone;
    };
    // The second case adds up to 1.25 times the limit. Dropping the larger value leaves about half
    // of it, so the search for what to drop must stop there and keep "half".
    const Case cases[] = {
        {"one value over the limit", {{"big", limit}}, {"small", "after"}, {"big"}},
        {"two that only together are", {{"half", limit / 2}, {"most", limit * 3 / 4}}, {"small", "half", "after"}, {"most"}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("huge.conf"));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".oversized"));
        {
            std::ofstream out(path.toStdString());
            out << "[General]\nsmall=@ByteArray(skept)\n";
            for (const auto& [key, bytes] : c.large)
                out << key << "=@ByteArray(s" << std::string(bytes, 'x') << ")\n";
            out << "after=@ByteArray(skept too)\n";
        }
        // Taken before the store opens the file, because opening replaces it with a smaller one.
        const auto size = QFileInfo(path).size();
        std::vector<std::string> reports;
        DefaultsStore::setReporter([&](const std::string& line) { reports.push_back(line); });
        {
            DefaultsStore store(path);
            for (const auto& key : c.kept)
                EXPECT_TRUE(store.contains(key)) << c.name << ": " << key;
            for (const auto& key : c.gone)
                EXPECT_FALSE(store.contains(key)) << c.name << ": " << key;
            EXPECT_EQ(store.stringValue("small"), "kept") << c.name;
            ASSERT_EQ(reports.size(), 1u) << c.name;
            EXPECT_NE(reports[0].find(" is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(limit)),
                      std::string::npos)
                << reports[0];
            // The report has to name the key that was dropped, not just the sizes.
            EXPECT_NE(reports[0].find(c.gone[0] + " ("), std::string::npos) << reports[0];
            // The original waits beside it, whole.
            EXPECT_EQ(QFileInfo(path + QStringLiteral(".oversized")).size(), size) << c.name;
        }
        DefaultsStore::setReporter({});
        EXPECT_LE(std::size_t(QFileInfo(path).size()), limit) << c.name;
    }

    // Small lines alone past the limit: the largest (of equal ones the later)
    // go until the rest fits; the first ones stay.
    const QString path = dir.filePath(QStringLiteral("many.conf"));
    std::size_t count = 0;
    {
        std::ofstream out(path.toStdString());
        out << "[General]\n";
        // The values are equally long, but the keys gain digits as the number grows, so a later
        // line is at least as long as an earlier one. Hence the last line is among the first to
        // go, and k0 stays.
        for (; count * 1000 < limit + 1000; ++count)
            out << "k" << count << "=@ByteArray(s" << std::string(980, 'x') << ")\n";
    }
    std::vector<std::string> reports;
    DefaultsStore::setReporter([&](const std::string& line) { reports.push_back(line); });
    {
        DefaultsStore store(path);
        EXPECT_TRUE(store.contains("k0"));
        EXPECT_FALSE(store.contains("k" + std::to_string(count - 1)));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("over the limit"), std::string::npos);
        EXPECT_TRUE(QFile::exists(path + QStringLiteral(".oversized")));
    }
    EXPECT_LE(std::size_t(QFileInfo(path).size()), limit);
    // The same reporter stays installed for the next part, which counts its reports from zero.
    reports.clear();

    // Writes that would take the domain past the limit are refused; smaller ones go through.
    const QString fresh = dir.filePath(QStringLiteral("fresh.conf"));
    {
        DefaultsStore store(fresh);
        store.setString("fine", "yes");
        // The value alone has the size of the limit, so with its key it cannot fit. The refusal is
        // reported and leaves the domain as it was.
        store.setData("flood", std::string(limit, 'y'));
        EXPECT_FALSE(store.contains("flood"));
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(store.stringValue("fine"), "yes");
        store.setData("fits", std::string(1000, 'z'));
        EXPECT_TRUE(store.contains("fits"));
    }
    DefaultsStore::setReporter({});
    // Far below the limit, which shows that nothing of the refused value reached the disk.
    EXPECT_LT(QFileInfo(fresh).size(), 64 * 1024);
}

// A settings file of any shape: the installed plug-ins' record survives
// (only what does not fit goes, and the original waits beside it), a
// repeated key keeps its last value, and what is not a regular file (a link,
// a FIFO) is never opened: it is set aside whole and the domain starts empty
// and writable. None of them aborts or hangs the start.
TEST_F(DefaultsStoreTest, ASettingsFileOfAnyShapeKeepsTheInstalledPluginsRecord)
{
    const std::size_t limit = DefaultsStore::maximumFileBytes;
    const std::string record = R"(halvanaInstalledJSONPlugins=@ByteArray(d[{"identifier":"com.example.timer"}]))";
    // Puts the record right after the middle value, for 140 values after v70, so that neither the
    // first nor the last place in the file protects it.
    const auto values = [&](std::size_t count, std::size_t bytes) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += "v" + std::to_string(i) + "=@ByteArray(s" + std::string(bytes, 'x') + ")\n";
            if (i == count / 2)
                text += record + "\n";
        }
        return text;
    };
    std::string repeated = record + "\n";
    // 17 bytes a line makes 25.5 million bytes, nearly all of them replaced by a later line. This
    // tests the time taken by repeats as well as the size.
    for (int i = 0; i < 1'500'000; ++i)
        repeated += "k=@ByteArray(s" + std::to_string(i % 10) + ")\n";
    repeated += "k=@ByteArray(slast)\n";
    struct Row {
        const char* name;
        enum { file, linkToZero, fifo, linkToFile } shape;
        std::string lines; // after [General], for a file
        bool keepsRecord;
        const char* asideSuffix;
    } rows[] = {
        {"one key repeated 1.5 million times", Row::file, repeated, true, ".oversized"},
        {"140 values of 63 KiB", Row::file, values(140, 63 * 1024), true, ".oversized"},
        {"200 values of 60 KB", Row::file, values(200, 60'000), true, ".oversized"},
        {"a link to /dev/zero", Row::linkToZero, "", false, ".unreadable"},
        {"a FIFO", Row::fifo, "", false, ".unreadable"},
        {"a link to a file of settings", Row::linkToFile, "", false, ".unreadable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QStringLiteral("shape.conf"));
        // The empty suffix removes the file itself. For a link this removes the link and leaves
        // its target.
        for (const char* suffix : {"", ".oversized", ".unreadable"})
            QFile::remove(path + QLatin1String(suffix));
        const std::string target = dir.filePath(QStringLiteral("elsewhere.conf")).toStdString();
        switch (row.shape) {
        case Row::file: std::ofstream(path.toStdString()) << "[General]\n" << row.lines; break;
        // Reading /dev/zero has no end, so a store that followed the link would not get past
        // loading.
        case Row::linkToZero: ASSERT_EQ(::symlink("/dev/zero", path.toUtf8().constData()), 0); break;
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
        case Row::fifo: ASSERT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0); break;
        case Row::linkToFile:
            std::ofstream(target) << "[General]\n" << record << "\n";
            ASSERT_EQ(::symlink(target.c_str(), path.toUtf8().constData()), 0);
            break;
        }
        // lstat() looks at the link itself, not at its target, so the inode noted here is that of
        // whatever stands at the path.
        struct stat before {};
        ::lstat(path.toUtf8().constData(), &before);
        std::vector<std::string> reports;
        DefaultsStore::setReporter([&](const std::string& line) { reports.push_back(line); });
        {
            DefaultsStore store(path);
            EXPECT_EQ(store.dataValue("halvanaInstalledJSONPlugins").has_value(), row.keepsRecord);
            // Of all the repeats the last value must win, even though the file was too large to be
            // kept as it was.
            if (row.shape == Row::file && row.lines == repeated)
                EXPECT_EQ(store.stringValue("k"), "last");
            if (row.shape == Row::file)
                EXPECT_TRUE(store.contains("v0") || store.contains("k"));
            ASSERT_EQ(reports.size(), 1u);
            // The original waits beside it, as it was.
            struct stat aside {};
            ASSERT_EQ(::lstat((path + QLatin1String(row.asideSuffix)).toUtf8().constData(), &aside), 0) << reports[0];
            // The same inode means the original was renamed, not copied: a link is still that
            // link, and a FIFO was not read.
            EXPECT_EQ(aside.st_ino, before.st_ino);
            store.setString("after", "written");
            // The domain must be writable again at once, with the original already out of the way.
            EXPECT_TRUE(store.synchronize());
        }
        DefaultsStore::setReporter({});
        struct stat now {};
        ASSERT_EQ(::lstat(path.toUtf8().constData(), &now), 0);
        // The write made a new regular file at the path and did not go through the link or into
        // the FIFO.
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_LE(std::size_t(now.st_size), limit);
        EXPECT_EQ(DefaultsStore(path).stringValue("after"), "written");
        if (row.shape == Row::linkToFile)
            EXPECT_NE(std::ifstream(target).peek(), EOF); // the file the link named is untouched
    }
}

// The temporary copy a write leaves when the program is killed at its rename
// ("<file>.XXXXXX") is removed when the store is opened next; other files of
// similar names stay.
TEST_F(DefaultsStoreTest, TheCopiesOfWritesCutShortAreRemovedAtTheStart)
{
    const QString path = file();
    {
        DefaultsStore store(path);
        store.setString("kept", "yes");
    }
    // A dot and six letters or digits after the file's own name: the form of name a cut write
    // leaves behind.
    const QStringList leftovers{path + QStringLiteral(".Ab12Cd"), path + QStringLiteral(".zZ9yY8")};
    // Each differs in one way: a longer suffix that names a file set aside, five characters
    // instead of six, or a different file in front of the suffix.
    const QStringList others{path + QStringLiteral(".oversized"), path + QStringLiteral(".malformed"),
                             path + QStringLiteral(".Ab12C"), dir.filePath(QStringLiteral("other.conf.Ab12Cd"))};
    // The copies hold valid settings, so it is the name and not the content that decides which are
    // removed.
    for (const QString& name : leftovers + others)
        QFile::copy(path, name);
    std::vector<std::string> reports;
    DefaultsStore::setReporter([&](const std::string& line) { reports.push_back(line); });
    {
        DefaultsStore store(path);
        EXPECT_EQ(store.stringValue("kept"), "yes");
    }
    DefaultsStore::setReporter({});
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
    // One report for each removed copy and none for the files that stay.
    EXPECT_EQ(reports.size(), 2u);
}
