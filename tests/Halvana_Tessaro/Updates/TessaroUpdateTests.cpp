// The update check against a remote configuration that tests control:
// version order, links, the one-check-at-a-time rule, the alerts' texts.
#include "Halvana_Tessaro/Updates/TessaroUpdateAlerts.h"
#include "Halvana_Tessaro/Updates/TessaroUpdateManager.h"
#include "Halvana_Tessaro/Updates/TessaroVersion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

// Answers from memory, so a check can run from start to end inside one call. Tests set the public
// fields before the check and read back what the manager stored in them.
class FakeClient final : public Platform::RemoteConfigurationClient {
public:
    bool configured = false;
    // What configure() will answer. Setting it to false plays a configuration file that is present
    // but refused.
    bool configurable = true;
    std::map<std::string, std::string> remote;
    // Handed to the fetch callback as it stands: std::nullopt means the fetch succeeded, a text is
    // the reason it failed.
    std::optional<std::string> error;
    bool holdFetch = false;
    // Filled by a fetch made while holdFetch is set, and empty until then. The test calls it to
    // let the waiting check finish. A further held fetch would overwrite it and lose the first
    // callback.
    std::function<void(std::optional<std::string>)> held;
    std::map<std::string, std::string> defaults;
    // Starts at -1 so that a test expecting 0 also proves that the manager set the interval.
    double interval = -1;

    bool isConfigured() const override { return configured; }
    // Assigns and returns in one step, so after a refusal isConfigured() goes on answering false.
    bool configure(const QString&) override { return configured = configurable; }
    void setMinimumFetchInterval(double seconds) override { interval = seconds; }
    void setDefaults(std::map<std::string, std::string> d) override { defaults = std::move(d); }
    void fetchAndActivate(std::function<void(std::optional<std::string>)> done) override
    {
        if (holdFetch) {
            held = std::move(done);
            return;
        }
        // Runs the callback before returning. A check that reaches this point is therefore over by
        // the time check() comes back, and run() depends on that.
        done(error);
    }
    // Remote values win over the defaults, and a key found in neither reads as an empty string. A
    // key that was not delivered thus looks the same as one delivered empty, unless a default was
    // set for it.
    std::string value(const std::string& key) const override
    {
        if (auto it = remote.find(key); it != remote.end())
            return it->second;
        auto it = defaults.find(key);
        return it == defaults.end() ? std::string() : it->second;
    }
};

// One manager with the things it talks to. Members are built in declaration order, so client,
// console and running must stay above manager, whose initializer uses them. The lambdas capture
// this, so a Check has to stay where it was built: a copy or a move would leave them pointing at
// the old object.
struct Check {
    explicit Check(QString runningVersion = QStringLiteral("1.2")) : running(std::move(runningVersion)) {}
    FakeClient client;
    std::vector<std::string> console;
    bool hasResource = true;
    QString running;
    TessaroUpdateManager manager{{client, [this]() -> std::optional<QString> {
                                      // Read when the manager asks, not when it is built, so a
                                      // test can clear hasResource after constructing the Check.
                                      if (hasResource)
                                          return QStringLiteral("/resource.json");
                                      return std::nullopt;
                                  },
                                  running, [this](std::string_view line) { console.emplace_back(line); }}};

    // Gives the result if the check answers before check() returns, and std::nullopt otherwise.
    // The callback writes to a local of this method, so use it just for checks that finish at
    // once. A check that will be held needs its own callback and a variable that outlives it, as
    // in the test of two checks.
    std::optional<TessaroUpdateResult> run()
    {
        std::optional<TessaroUpdateResult> result;
        manager.check([&](TessaroUpdateResult r) { result = std::move(r); });
        return result;
    }
};

// False for a missing result as well, so a false answer alone does not tell "up to date" from
// "failed" or "no answer yet".
bool isAvailable(const std::optional<TessaroUpdateResult>& r)
{
    return r && std::holds_alternative<TessaroUpdateResult::Available>(r->value);
}
bool isUpToDate(const std::optional<TessaroUpdateResult>& r)
{
    return r && std::holds_alternative<TessaroUpdateResult::UpToDate>(r->value);
}

} // namespace

// The order is that of the running version relative to the latest one: "older" means there is
// something to update to.
TEST(TessaroVersion, RunningAgainstLatest)
{
    struct Row {
        const char* running;
        const char* latest;
        TessaroVersionOrder order;
    };
    // Parts compare as numbers, not as text: 1.9 is older than 1.10 because 9 < 10, and beta.2 is
    // older than beta.10 for the same reason. A leading "v", an empty text, an empty part and a
    // number too large to hold are all unparsable and are not taken as zero.
    const Row rows[] = {
        {"1.2", "1.2", TessaroVersionOrder::same},
        {"1.9", "1.10", TessaroVersionOrder::older},
        {"1.3", "1.2", TessaroVersionOrder::newer},
        {"1.2", "1.2.0", TessaroVersionOrder::same},        // missing parts are zero
        {"1.0.0", "1.0", TessaroVersionOrder::same},
        {"1.2.0", "1.2.0-beta.1", TessaroVersionOrder::newer}, // a pre-release comes before its release
        {"1.2.0-beta.1", "1.2.0", TessaroVersionOrder::older},
        {"1.2.0-beta.2", "1.2.0-beta.10", TessaroVersionOrder::older},
        {"1.2.0-alpha", "1.2.0-beta", TessaroVersionOrder::older},
        {"1.2", "v1.3", TessaroVersionOrder::unparsable},
        {"1.2", "", TessaroVersionOrder::unparsable},
        {"1.2", "1..3", TessaroVersionOrder::unparsable},
        {"1.2", "99999999999999999999999.0", TessaroVersionOrder::unparsable},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tessaroRunningVersionOrder(row.running, row.latest), row.order) << row.running << " vs " << row.latest;
}

TEST(TessaroUpdateLink, OnlyHttpsWithAHostIsOpened)
{
    EXPECT_EQ(tessaroAcceptedDownloadURL(QStringLiteral("https://example.org/get")), QUrl(QStringLiteral("https://example.org/get")));
    // Each entry misses one of the conditions: another scheme, plain http, https with an empty
    // host, or no URL at all.
    for (const char* refused : {"file:///tmp/x.desktop", "javascript:alert(1)", "smb://host/share", "http://example.org/x",
                                "https:///nohost", "not a url", ""})
        EXPECT_FALSE(tessaroAcceptedDownloadURL(QString::fromUtf8(refused))) << refused;
}

TEST(TessaroUpdateManager, ComparesTheRemoteVersionWithTheRunningOne)
{
    struct Row {
        const char* running;
        const char* remote; // nullptr: the key is not delivered
        bool available;
    };
    // A blank or absent remote version offers no update. An empty running version is placed at 1.0
    // or later but below 1.1: the remote 1.0 is not offered, while 1.1 is.
    const Row rows[] = {{"1.2", "1.2", false}, {"1.9", "1.10", true}, {"1.3", "1.2", false}, {"1.2", "1.2.0", false},
                        {"1.2", "   \n", false}, {"1.2", nullptr, false}, {"1.2", "v1.3", false}, {"", "1.0", false},
                        {"", "1.1", true}};
    for (const auto& row : rows) {
        Check check(QString::fromUtf8(row.running));
        if (row.remote)
            check.client.remote["tessaro_latest_version"] = row.remote;
        const auto result = check.run();
        EXPECT_EQ(isAvailable(result), row.available) << row.running << " / " << (row.remote ? row.remote : "none");
        if (!row.available) {
            // Without this, a check that failed or gave no answer would pass as "not available".
            EXPECT_TRUE(isUpToDate(result));
        }
        EXPECT_FALSE(check.manager.isChecking());
        // The fake starts at -1, so 0 shows that the check asked for a fetch with no minimum
        // interval.
        EXPECT_EQ(check.client.interval, 0);
    }
}

// A version that cannot be compared is not reported to the user as a failure. The console line
// quotes the remote text so that the bad value can be found.
TEST(TessaroUpdateManager, AnUnreadableRemoteVersionIsUpToDateWithALogLine)
{
    Check check;
    check.client.remote["tessaro_latest_version"] = "v1.3";
    EXPECT_TRUE(isUpToDate(check.run()));
    ASSERT_EQ(check.console.size(), 1u);
    EXPECT_EQ(check.console[0], "[Halvana Tessaro][Updates] unreadable version: v1.3");
}

TEST(TessaroUpdateManager, InfoCarriesChangelogAndTheFirstLinkThatIsSet)
{
    Check check;
    // Surrounding blanks are trimmed from each value. The download link is blank after trimming
    // and so counts as not set, which lets the update link take its place.
    check.client.remote = {{"tessaro_latest_version", " 2.0 "},
                           {"tessaro_changelog", "  Faster.\n"},
                           {"tessaro_download_url", " "},
                           {"tessaro_update_url", "https://example.org/update"}};
    const auto result = check.run();
    ASSERT_TRUE(isAvailable(result));
    const auto& info = std::get<TessaroUpdateResult::Available>(result->value).info;
    EXPECT_EQ(info, (TessaroUpdateInfo{QStringLiteral("1.2"), QStringLiteral("2.0"), QStringLiteral("Faster."),
                                       QUrl(QStringLiteral("https://example.org/update"))}));
    // This link is set, so it wins the choice and is then refused. The https update link is still
    // in the remote values but is not used as a fallback, and the update is offered without a
    // link.
    check.client.remote["tessaro_download_url"] = "file:///etc/passwd";
    // The same manager runs again, which works because the check before it has finished.
    const auto unsafe = check.run();
    EXPECT_FALSE(std::get<TessaroUpdateResult::Available>(unsafe->value).info.downloadURL);
}

TEST(TessaroUpdateManager, ASecondCheckWhileOneWaitsFailsAtOnceAndLeavesTheFirst)
{
    Check check;
    check.client.holdFetch = true;
    check.client.remote["tessaro_latest_version"] = "1.3";
    std::optional<TessaroUpdateResult> first;
    // The callback writes to a variable of the test, not through run(), because it is called after
    // check() has returned.
    check.manager.check([&](TessaroUpdateResult r) { first = r; });
    EXPECT_TRUE(check.manager.isChecking());
    // run() fits here: the refusal arrives at once, although the first check is still waiting.
    const auto second = check.run();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (TessaroUpdateResult{TessaroUpdateResult::Failed{QStringLiteral("An update check is already running.")}}));
    // The refused check must not clear the running state that belongs to the first one.
    EXPECT_TRUE(check.manager.isChecking());
    // Finishes the first check. Had the second one started a fetch, it would have replaced this
    // callback and the first result would not arrive.
    check.client.held(std::nullopt);
    EXPECT_TRUE(isAvailable(first));
    EXPECT_FALSE(check.manager.isChecking());
}

TEST(TessaroUpdateManager, FailuresAreReportedWithTheirConsoleLines)
{
    {
        Check check;
        check.hasResource = false;
        const auto result = check.run();
        const QString text = tessaroUpdateErrorDescription(TessaroUpdateError::missingBackendConfiguration);
        EXPECT_EQ(*result, (TessaroUpdateResult{TessaroUpdateResult::Failed{text}}));
        // Without a configuration file the check stays silent.
        EXPECT_TRUE(check.console.empty());
        EXPECT_TRUE(text.contains(QStringLiteral("\"Halvana Tessaro\"")));
        EXPECT_FALSE(check.manager.isChecking());
    }
    {
        Check check;
        check.client.configurable = false;
        EXPECT_FALSE(isAvailable(check.run()));
        // Unlike a missing file, a refused one leaves a console line, though it uses the same
        // error description.
        ASSERT_EQ(check.console.size(), 1u); // the file is there but does not configure the client
        EXPECT_EQ(check.console[0], "[Halvana Tessaro][Updates] check failed: " +
                                        tessaroUpdateErrorDescription(TessaroUpdateError::missingBackendConfiguration).toStdString());
    }
    {
        Check check;
        check.client.error = "The remote configuration service did not answer in time.";
        const auto result = check.run();
        // The client's own error text reaches the user unchanged.
        EXPECT_EQ(*result, (TessaroUpdateResult{TessaroUpdateResult::Failed{
                               QStringLiteral("The remote configuration service did not answer in time.")}}));
        // A failure also has to end the running state, or each later check would be refused as a
        // second one.
        EXPECT_FALSE(check.manager.isChecking());
    }
}

namespace {

// A stand-in for the alert's font: `width` characters to a line, broken
// after the last space that fits, or inside a word wider than the line (never
// inside a character of two code units).
TessaroParagraphWrap wrapAt(qsizetype width)
{
    // Returns the drawn lines of one paragraph. Joined without separators they give the paragraph
    // back, because spaces stay at the end of the line they close.
    return [width](const QString& p) {
        QStringList lines;
        for (qsizetype start = 0; start < p.size();) {
            qsizetype end = std::min(start + width, p.size());
            if (end < p.size()) {
                // The search goes backwards from the last character that fits and may run into an
                // earlier line, so a space before start does not count. With width 60, "see "
                // followed by 100 x breaks after the space. The next search finds that same space
                // again, and the word is cut at 60.
                if (const qsizetype space = p.lastIndexOf(QLatin1Char(' '), end - 1); space >= start)
                    end = space + 1;
                else if (p.at(end - 1).isHighSurrogate())
                    --end;
            }
            lines << p.mid(start, end - start);
            start = end;
        }
        // The loop does not run for an empty paragraph, yet a blank line takes up a drawn line and
        // must count as one.
        if (lines.isEmpty())
            lines << QString();
        return lines;
    };
}

const TessaroParagraphWrap wrapAt60 = wrapAt(60);

} // namespace

TEST(TessaroUpdateAlerts, TextsAndButtons)
{
    // With neither changelog nor link, the changelog paragraph is left out and the first button is
    // "OK" instead of "Download".
    TessaroUpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("1.1"), QString(), std::nullopt};
    auto alert = tessaroUpdateAvailableAlert(info, wrapAt60);
    EXPECT_EQ(alert.message, QStringLiteral("Halvana Tessaro Update Available"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("A new version of Halvana Tessaro is available.\n\nYour version: 1.0.0\n"
                                                    "New version: 1.1\n\nDownload link is not configured yet."));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Later")}));
    EXPECT_TRUE(alert.abovePanel);

    info.changelog = QStringLiteral("Fixes.");
    info.downloadURL = QUrl(QStringLiteral("https://example.org/get"));
    alert = tessaroUpdateAvailableAlert(info, wrapAt60);
    // The alert names just the host of the link, not its full address.
    EXPECT_EQ(alert.informativeText, QStringLiteral("A new version of Halvana Tessaro is available.\n\nYour version: 1.0.0\n"
                                                    "New version: 1.1\n\nFixes.\n\nDownload from example.org."));
    EXPECT_EQ(alert.buttons.first(), QStringLiteral("Download"));

    EXPECT_EQ(tessaroUpToDateAlert(QStringLiteral("1.2")).informativeText,
              QStringLiteral("You're running the latest version of Halvana Tessaro.\n\nVersion: 1.2"));
    EXPECT_EQ(tessaroCheckFailedAlert(QStringLiteral("x")).style, TessaroAlert::Style::warning);
}

TEST(TessaroUpdateAlerts, ALongChangelogKeepsTheAlertOnTheScreen)
{
    TessaroUpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("1.1"), QString(), std::nullopt};
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("Fix %1").arg(i);
    info.changelog = lines.join(QLatin1Char('\n'));
    const QString text = tessaroUpdateAvailableAlert(info, wrapAt60).informativeText;
    // The texts around the changelog leave room in the bound: they add 7 line breaks, and twenty
    // lines with the ellipsis add 20, which makes 27.
    EXPECT_LE(text.count(QLatin1Char('\n')), maxShownChangelogLines + 12);
    // Counting starts at 0, so Fix 19 is the twentieth line. The ellipsis stands on a line of its
    // own after it.
    EXPECT_TRUE(text.contains(QStringLiteral("\nFix 19\n\u2026\n")));
    // Also matches Fix 200 to Fix 209 and Fix 2000 onwards, so nothing from further down may slip
    // in either.
    EXPECT_FALSE(text.contains(QStringLiteral("Fix 20")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Download link is not configured yet.")));
    // A short one is shown whole.
    lines = lines.mid(0, maxShownChangelogLines);
    // Exactly as many lines as the limit: no cut and no ellipsis.
    EXPECT_EQ(tessaroShownChangelog(lines.join(QLatin1Char('\n')), wrapAt60), lines.join(QLatin1Char('\n')));
}

// The cap counts the lines the alert draws, a wrapped line as the lines it
// takes, and the characters: one long line is cut like many short ones.
TEST(TessaroUpdateAlerts, TheChangelogIsCutByItsDrawnLinesAndItsCharacters)
{
    const QString ellipsis = QStringLiteral("\n\u2026");
    // Four bytes in UTF-8 and two code units in a QString, so 30 of them fill a line of 60.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    auto repeat = [](const QString& text, int times) { return text.repeated(times); };
    auto joined = [](const QString& line, int count) { return QStringList(count, line).join(QLatin1Char('\n')); };
    // 400 characters of one word take 7 lines: 6 of 60 and one of 40.
    const QString brokenWord = joined(repeat(QStringLiteral("b"), 60), 6) + QLatin1Char('\n') + repeat(QStringLiteral("b"), 40);
    // 5 lines of words, each line ending at a space.
    const QString words = repeat(QStringLiteral("abcd "), 60);
    struct Case {
        const char* name;
        QString changelog;
        TessaroParagraphWrap wrap;
        QString shown;
    };
    // Breaks are written out where a word is cut but not at spaces, where the box wraps by itself.
    // Three lines of 400 letters draw 7 lines each: two take 14, and the third gets the 6 that are
    // left. For the cap of 2000 characters, seven lines of 250 with their breaks take 7 * 251 =
    // 1757, leaving 243 of the eighth. With the emoji, the first line holds "a" and 29 of them,
    // since a thirtieth would need code unit 61.
    const Case cases[] = {
        {"short", QStringLiteral("Fixes."), wrapAt60, QStringLiteral("Fixes.")},
        {"twenty lines that fit", joined(QStringLiteral("x"), 20), wrapAt60, joined(QStringLiteral("x"), 20)},
        {"words wrapped by the box, whole", joined(words, 4), wrapAt60, joined(words, 4)},
        {"words past twenty drawn lines", joined(words, 5), wrapAt60, joined(words, 4) + ellipsis},
        {"one line of 5000 characters", repeat(QStringLiteral("a"), 5000), wrapAt60, joined(repeat(QStringLiteral("a"), 60), 20) + ellipsis},
        {"three lines of seven drawn lines each", joined(repeat(QStringLiteral("b"), 400), 3), wrapAt60,
         joined(brokenWord, 2) + QLatin1Char('\n') + joined(repeat(QStringLiteral("b"), 60), 6) + ellipsis},
        {"a word wider than the line among words, whole",
         QStringLiteral("see ") + repeat(QStringLiteral("x"), 100) + QStringLiteral(" done"), wrapAt60,
         QStringLiteral("see ") + repeat(QStringLiteral("x"), 60) + QLatin1Char('\n') + repeat(QStringLiteral("x"), 40) + QStringLiteral(" done")},
        {"a line that needs more than what is left", joined(QStringLiteral("c"), 19) + QLatin1Char('\n') + repeat(QStringLiteral("d"), 100),
         wrapAt60, joined(QStringLiteral("c"), 19) + QLatin1Char('\n') + repeat(QStringLiteral("d"), 60) + ellipsis},
        {"more than 2000 characters in few lines", joined(repeat(QStringLiteral("e"), 250), 10), wrapAt(1000),
         joined(repeat(QStringLiteral("e"), 250), 7) + QLatin1Char('\n') + repeat(QStringLiteral("e"), 2000 - 7 * 251) + ellipsis},
        {"blank lines count", joined(QString(), 30), wrapAt60, joined(QString(), 20) + ellipsis},
        {"a character of two code units is never split", QStringLiteral("a") + repeat(emoji, 2000), wrapAt60,
         QStringLiteral("a") + repeat(emoji, 29) + repeat(QLatin1Char('\n') + repeat(emoji, 30), 19) + ellipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessaroShownChangelog(c.changelog, c.wrap).toStdString(), c.shown.toStdString()) << c.name;
}

TEST(TessaroUpdateAlerts, DownloadOpensOnlyTheAcceptedLinkAndOnlyOnTheFirstButton)
{
    std::vector<QUrl> opened;
    // Records the link instead of opening it, so the test starts no browser.
    const auto open = [&](const QUrl& url) { opened.push_back(url); };
    TessaroUpdateInfo info{QStringLiteral("1.0"), QStringLiteral("1.1"), QString(), QUrl(QStringLiteral("https://example.org/get"))};
    // The second argument stands in for the box and returns the index of the pressed button.
    showUpdateAvailableAlert(info, [](const TessaroAlert&) { return 1; }, open, wrapAt60); // Later
    showUpdateAvailableAlert(info, [](const TessaroAlert&) { return -1; }, open, wrapAt60); // closed
    EXPECT_TRUE(opened.empty());
    showUpdateAvailableAlert(info, [](const TessaroAlert&) { return 0; }, open, wrapAt60);
    ASSERT_EQ(opened.size(), 1u);
    // Without a link the first button means "OK", so index 0 alone must not be taken as a request
    // to download.
    info.downloadURL.reset();
    showUpdateAvailableAlert(info, [](const TessaroAlert&) { return 0; }, open, wrapAt60); // "OK" opens nothing
    EXPECT_EQ(opened.size(), 1u);
}

TEST(TessaroUpdateText, NetworkTextIsPlainAndCapped)
{
    // The right-to-left override, which could make text read in another order, and the bell
    // character are dropped, while the line break stays.
    EXPECT_EQ(tessaroPlainNetworkText(QStringLiteral("a\u202Eb\u0007c\nd"), 100), QStringLiteral("abc\nd"));
    EXPECT_EQ(tessaroPlainNetworkText(QString(5000, QLatin1Char('x')), 4000).size(), 4000);
}
