// The permission manager's statuses, requests, settings links and the
// decisions file.
#include "RuntimeHarness.h"

#include <QFile>

#include <fstream>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace RuntimeTest;
using Platform::Privacy::Access;

namespace {

// Each test gets its own fixture and so its own Runtime, with a separate directory, fake privacy
// backend and manager; no decision carries over from one test to the next.
class PermissionTest : public ::testing::Test {
protected:
    std::filesystem::path file() const
    {
        // Must stay the same path that makeRuntime sets as decisionsFile, or the tests look at a
        // file the manager does not write.
        return std::filesystem::path(runtime.directory.path().toStdString()) / ".permissions" / "decisions.json";
    }
    nlohmann::json stored() const
    {
        // Reads the disk, not the manager's memory. A missing or empty file makes parse throw,
        // which fails the test.
        std::ifstream in(file());
        return nlohmann::json::parse(in);
    }
    Runtime runtime;
};

} // namespace

TEST_F(PermissionTest, StatusFollowsTheBackendAndAccessibilityIsNeverDenied)
{
    struct Case {
        Access access;
        HalvanaJSONPluginPermission permission;
        HalvanaJSONPluginPermissionStatus status;
    };
    // Accessibility appears twice on one manager: denied gives notDetermined, then granted gives
    // granted. A status remembered from the first query would fail the last row.
    const Case cases[] = {
        {Access::granted, HalvanaJSONPluginPermission::camera, HalvanaJSONPluginPermissionStatus::granted},
        {Access::denied, HalvanaJSONPluginPermission::location, HalvanaJSONPluginPermissionStatus::denied},
        {Access::notDetermined, HalvanaJSONPluginPermission::contacts, HalvanaJSONPluginPermissionStatus::notDetermined},
        {Access::denied, HalvanaJSONPluginPermission::accessibility, HalvanaJSONPluginPermissionStatus::notDetermined},
        {Access::granted, HalvanaJSONPluginPermission::accessibility, HalvanaJSONPluginPermissionStatus::granted},
    };
    for (const auto& c : cases) {
        runtime.privacy.answer = c.access;
        EXPECT_EQ(runtime.permissionManager->status(c.permission), c.status);
    }
}

TEST_F(PermissionTest, RequestsCompleteLaterOnTheMainQueue)
{
    runtime.privacy.answer = Access::granted;
    std::vector<HalvanaJSONPluginPermissionStatus> answers;
    // The callbacks hold `answers` by reference, so they have to run before the test returns;
    // runReady below sees to that.
    runtime.permissionManager->request(HalvanaJSONPluginPermission::bluetooth, [&](auto s) { answers.push_back(s); });
    runtime.permissionManager->request(HalvanaJSONPluginPermission::bluetooth, [&](auto s) { answers.push_back(s); });
    // Still empty although the answer is already known: request must not call back from inside
    // itself.
    EXPECT_TRUE(answers.empty());
    runtime.scheduler.runReady();
    // Two requests for the same permission give two answers; they are not merged into one.
    EXPECT_EQ(answers, std::vector<HalvanaJSONPluginPermissionStatus>(2, HalvanaJSONPluginPermissionStatus::granted));
}

TEST_F(PermissionTest, SettingsLinksAndTheirFallbackLine)
{
    runtime.permissionManager->openPrivacySettings(HalvanaJSONPluginPermission::location);
    // ASSERT rather than EXPECT, since the next line indexes the first link.
    ASSERT_EQ(runtime.privacy.openedLinks.size(), 1u);
    EXPECT_EQ(runtime.privacy.openedLinks[0], "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices");
    // From here the fake reports that links do not open, so the settings anchor has to turn up in
    // the log instead.
    runtime.privacy.opens = false;
    runtime.permissionManager->openPrivacySettings(HalvanaJSONPluginPermission::calendar);
    EXPECT_TRUE(runtime.logs.contains("Privacy_Calendars"));
}

TEST_F(PermissionTest, DecisionsFileIsCreatedKeptFalseAndNotReadAgain)
{
    EXPECT_FALSE(runtime.permissionManager->storedDecision(HalvanaJSONPluginPermission::camera, "com.p"));
    // Asking for a decision must not create the file; only recording one does.
    EXPECT_FALSE(std::filesystem::exists(file()));
    runtime.permissionManager->recordDecision(false, HalvanaJSONPluginPermission::camera, "com.p");
    // Parsed values are compared, so spacing and key order in the file do not matter.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"com.p":{"camera":false}})"));
    // Compared with false by value, because EXPECT_FALSE also passes when no decision is stored,
    // as in the first check of this test.
    EXPECT_EQ(runtime.permissionManager->storedDecision(HalvanaJSONPluginPermission::camera, "com.p"), false);

    // Another program's change is not read back; the next save overwrites it.
    std::ofstream(file()) << R"({"intruder":{"camera":true}})";
    EXPECT_FALSE(runtime.permissionManager->storedDecision(HalvanaJSONPluginPermission::camera, "intruder"));
    runtime.permissionManager->recordDecision(true, HalvanaJSONPluginPermission::microphone, "com.p");
    // The earlier camera decision comes back from memory, together with the new one, and the
    // foreign entry is gone.
    EXPECT_EQ(stored(), nlohmann::json::parse(R"({"com.p":{"camera":false,"microphone":true}})"));
}

TEST(PermissionFile, UnreadableFilesCountAsEmpty)
{
    // In order: no JSON at all, a decision that is not a boolean, an array at the top level, and a
    // plug-in entry that is not an object.
    const char* contents[] = {"not json", R"({"p":{"camera":"yes"}})", R"([1])", R"({"p":true})"};
    for (const char* content : contents) {
        // A new Runtime for each row, so nothing loaded for one content can answer for the next.
        Runtime runtime;
        const auto path = std::filesystem::path(runtime.directory.path().toStdString()) / ".permissions";
        std::filesystem::create_directories(path);
        std::ofstream(path / "decisions.json") << content;
        EXPECT_TRUE(runtime.permissionManager->loadDecisions().empty()) << content;
    }
}

// A decisions file that is not a regular file is never opened: a link to
// /dev/zero does not exhaust the memory, a FIFO does not hang, a link to a
// file of decisions is not followed; each reads as no decisions.
TEST(PermissionFile, OnlyARegularFileIsRead)
{
    const char* rows[] = {"a link to /dev/zero", "a FIFO", "a link to a file of decisions"};
    for (const char* row : rows) {
        Runtime runtime;
        const auto path = std::filesystem::path(runtime.directory.path().toStdString()) / ".permissions";
        std::filesystem::create_directories(path);
        const auto file = path / "decisions.json";
        // Compares pointers, not text; this works because `row` is copied straight from the array.
        if (row == rows[0]) {
            std::filesystem::create_symlink("/dev/zero", file);
        } else if (row == rows[1]) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            // The target holds a well-formed decision, so an empty result shows that the link was
            // refused and not that the content was bad.
            std::ofstream(path / "elsewhere.json") << R"({"com.example.clock":{"camera":true}})";
            std::filesystem::create_symlink(path / "elsewhere.json", file);
        }
        EXPECT_TRUE(runtime.permissionManager->loadDecisions().empty()) << row;
    }
}

TEST(PermissionFile, AFailedSaveKeepsTheDecisionInMemory)
{
    Runtime runtime;
    // A file where the folder should be makes the save fail.
    std::ofstream(runtime.directory.path().toStdString() + "/.permissions") << "x";
    runtime.permissionManager->recordDecision(true, HalvanaJSONPluginPermission::contacts, "com.p");
    EXPECT_TRUE(runtime.logs.contains("[HalvanaJSONPlugin] failed to save permission decisions: "));
    // The value has to come from memory, as the failed save left no decisions file to read.
    EXPECT_EQ(runtime.permissionManager->storedDecision(HalvanaJSONPluginPermission::contacts, "com.p"), true);
}
