/*
 * Checks how the package manager judges a plug-in folder, its manifest, its digest and its copies,
 * against real files in a temporary folder. The tests share one fixture, which points the
 * application's paths and defaults into that folder before it builds the manager. The large table
 * runs whole folders through a small wrapper that turns exceptions into text, so a refusal can be
 * compared word for word with the expected message. The settings table skips the folder and hands
 * decoded manifests straight to the manager. The last tests call the static digest and copy
 * functions and then inspect the resulting files, modes and links.
 */
#include "PackageTestSupport.h"

#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Platform/Crypto/Crypto.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace PackageTest;
using Error = HalvanaJSONPluginPackageError;

namespace {

// The result of one validation as a plain value. `text` stays empty when `ok` is true, so
// comparing it with a non-empty message also fails for a package that was wrongly accepted.
struct Outcome {
    bool ok = false;
    std::string text; // catalogue description, or "filesystem" for a file-system error
};

// Turns the two expected kinds of exception into an Outcome. File-system errors become the fixed
// word "filesystem", because their own text differs with paths and platform. Another type of
// exception is not caught here and fails the running test.
Outcome validate(HalvanaJSONPluginPackageManager& manager, const fs::path& folder, bool requireExtension = true)
{
    try {
        manager.validatePackage(folder, requireExtension);
        return {true, ""};
    } catch (const Error& e) {
        return {false, e.errorDescription()};
    } catch (const fs::filesystem_error&) {
        return {false, "filesystem"};
    }
}

// The member order matters. `env` must come first, since the manager is built on the standard
// defaults that `env` has just replaced, and `work` and `outside` are derived from its root.
// Destruction runs the other way, so the manager is gone before `env` restores the defaults and
// paths. GoogleTest builds a new fixture for each test, so files left by one test are not seen by
// the next.
class PackageValidation : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    RecordingManager manager;
    fs::path work = env.root.path / "work";
    fs::path outside = env.root.path / "outside";

    // `outside` lies beside `work` under the same root, so a relative link in a package can really
    // reach it. It needs no create call of its own because writeFile makes the parent folders.
    void SetUp() override
    {
        fs::create_directories(work);
        writeFile(outside / "secret.txt", "outside secret");
    }
};

} // namespace

// Each row starts from a fresh valid package, changes it, and gives the full message it must
// produce. Since the texts are compared whole, a change of wording in the manager has to be made
// here too.
TEST_F(PackageValidation, RefusesHostilePackagesWithTheirCatalogueText)
{
    struct Case {
        const char* name;
        // Gets the path of a package that is complete and valid at that moment and edits it on
        // disk; validation runs right after it returns.
        std::function<void(const fs::path& pkg)> tamper;
        std::string expected; // empty: the package is accepted
    };
    // A local copy, because a lambda can capture a local variable by value but not a member of the
    // fixture by its name.
    const fs::path outsideDir = outside;
    // Limits are tested on both sides. The manifest rows pad the JSON with trailing spaces, which
    // leave it valid, so only the length decides: 131072 bytes pass and 131073 are refused. The
    // icon rows do the same with 1572864 and 1572865 bytes, and the developer name with 80 and 81
    // characters.
    const Case cases[] = {
        {"valid", [](const fs::path&) {}, ""},
        {"missing manifest", [](const fs::path& p) { fs::remove(p / "plugin.json"); }, "The plugin is missing plugin.json."},
        {"manifest is a folder", [](const fs::path& p) { fs::remove(p / "plugin.json"); fs::create_directory(p / "plugin.json"); },
         "The plugin is missing plugin.json."},
        {"manifest one byte over", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON() + std::string(131073 - manifestJSON().size(), ' ')); },
         "plugin.json is too large."},
        {"manifest exactly at the limit", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON() + std::string(131072 - manifestJSON().size(), ' ')); }, ""},
        {"manifest is a FIFO", [](const fs::path& p) { fs::remove(p / "plugin.json"); ::mkfifo((p / "plugin.json").c_str(), 0644); },
         "plugin.json is not valid."},
        {"manifest links to /dev/zero", [](const fs::path& p) { fs::remove(p / "plugin.json"); fs::create_symlink("/dev/zero", p / "plugin.json"); },
         "Plugin path points outside the package: plugin.json"},
        {"manifest links inside", [](const fs::path& p) { fs::rename(p / "plugin.json", p / "real.json"); fs::create_symlink("real.json", p / "plugin.json"); },
         "plugin.json is not valid."},
        {"deeply nested unknown key", [](const fs::path& p) {
             // 60000 opening and 60000 closing brackets make 120000 bytes, which with the short
             // rest stays below the 131072 limit. The row therefore tests depth and not size: a
             // reader that recursed once per level could run out of stack, even for a key it
             // ignores.
             const std::string deep = std::string(60000, '[') + std::string(60000, ']');
             writeFile(p / "plugin.json", manifestJSON("a.b.c", ",\"extra\":" + deep)); },
         ""},
        {"deeply nested settings", [](const fs::path& p) {
             // The same nesting under a key that is read. The outer array passes as the list of
             // settings, but its one element is another array and not an object, so the manifest
             // is refused at that element.
             const std::string deep = std::string(60000, '[') + std::string(60000, ']');
             writeFile(p / "plugin.json", manifestJSON("a.b.c", ",\"settings\":" + deep)); },
         "plugin.json is not valid. Key \"setting\" is not an object."},
        // The fixed text, then the reader's reason: where the JSON breaks, or the key.
        {"manifest not JSON", [](const fs::path& p) { writeFile(p / "plugin.json", "{\"schemaVersion\":1,"); },
         "plugin.json is not valid. Parse error at line 1, column 20: syntax error while parsing object key - unexpected end of "
         "input; expected string literal."},
        {"manifest breaks on its second line", [](const fs::path& p) { writeFile(p / "plugin.json", "{\"schemaVersion\":1,\n\"name\": tru}"); },
         "plugin.json is not valid. Parse error at line 2, column 12: syntax error while parsing value - invalid literal; last "
         "read: '\"name\": tru}'."},
        {"identifier missing", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"name":"C","version":"1","executable":"bin/run"})"); },
         "plugin.json is not valid. Key \"identifier\" is missing."},
        {"name not a text", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"identifier":"a.b.c","name":7,"version":"1","executable":"bin/run"})"); },
         "plugin.json is not valid. Key \"name\" is not a string."},
        {"executable climbs out", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"identifier":"a.b.c","name":"C","version":"1","executable":"../outside/run"})"); },
         "Plugin path is invalid: ../outside/run"},
        {"executable absolute", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"identifier":"a.b.c","name":"C","version":"1","executable":"/bin/sh"})"); },
         "Plugin path is invalid: /bin/sh"},
        {"executable is the package itself", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"identifier":"a.b.c","name":"C","version":"1","executable":"."})"); },
         "Plugin path points outside the package: ."},
        {"executable links to /bin/sh", [](const fs::path& p) { fs::remove(p / "bin/run"); fs::create_symlink("/bin/sh", p / "bin/run"); },
         "Plugin path points outside the package: bin/run"},
        {"relative link escaping elsewhere", [outsideDir](const fs::path& p) {
             // A link target is resolved from the folder that holds the link, so the relative path
             // is computed from `data`. From work/caseN.halvanaplugin/data it climbs three levels
             // to the root: ../../../outside/secret.txt.
             fs::create_directories(p / "data");
             fs::create_symlink(fs::relative(outsideDir / "secret.txt", p / "data"), p / "data/secret"); },
         "Plugin path points outside the package: data/secret"},
        {"link staying inside", [](const fs::path& p) { fs::create_symlink("run", p / "bin/alias"); }, ""},
        {"identifier climbs", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("../evil")); }, "Plugin identifier is invalid."},
        {"identifier too short", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("ab")); }, "Plugin identifier is invalid."},
        {"identifier padded", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON(" a.b")); }, "Plugin identifier is invalid."},
        {"identifier of three", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b")); }, ""},
        {"blank name", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":1,"identifier":"a.b.c","name":" \n","version":"1","executable":"bin/run"})"); },
         "Plugin name is invalid."},
        // Names and developer names: no line or paragraph separator, no control
        // or format character, at most 80 characters, as every name.
        {"name with a line separator", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"Clock\""), 7, "\"Probe\u2028Verified by Halvana Tessaro\"")); },
         "Plugin name is invalid."},
        {"name with a paragraph separator", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"Clock\""), 7, "\"Probe\u2029Verified\"")); },
         "Plugin name is invalid."},
        {"name with a right-to-left override", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"Clock\""), 7, "\"Clock\u202Egnp\"")); },
         "Plugin name is invalid."},
        {"name with a zero-width space", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"Clock\""), 7, "\"Clo\u200Bck\"")); },
         "Plugin name is invalid."},
        {"developer with a line separator", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"developerName":"Dev\u2028Verified by Halvana Tessaro")")); },
         "plugin.json is not valid."},
        {"developer with a format character", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"developerName":"Dev\u00ADeloper")")); },
         "plugin.json is not valid."},
        {"developer of 81 characters", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"developerName":")" + std::string(81, 'd') + "\"")); },
         "plugin.json is not valid."},
        {"developer of 80 characters", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"developerName":")" + std::string(80, 'd') + "\"")); }, ""},
        {"version with a line separator", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"1.0\""), 5, "\"1.0\u2028Verified\"")); },
         "Plugin version is invalid."},
        {"a name passing for the application is accepted (and shown with its identifier)", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c").replace(manifestJSON("a.b.c").find("\"Clock\""), 7, "\"\u0397alvana Tessaro\"")); }, ""},
        {"schema version 2", [](const fs::path& p) { writeFile(p / "plugin.json", R"({"schemaVersion":-1,"identifier":"a.b.c","name":"C","version":"1","executable":"bin/run"})"); },
         "Plugin schema version -1 is not supported."},
        {"huge file", [](const fs::path& p) {
             // The empty file is stretched with truncate, which sets its length without writing
             // the bytes. Its length is the limit less the manifest and the executable, plus one,
             // so the three files add up to 20971521 bytes, one more than 20 * 1024 * 1024.
             writeFile(p / "big.bin", "");
             ::truncate((p / "big.bin").c_str(), 20971520 - static_cast<off_t>(fs::file_size(p / "plugin.json") + fs::file_size(p / "bin/run")) + 1); },
         "Plugin folders can be up to 20 MB after extraction."},
        {"exactly the size limit", [](const fs::path& p) {
             // The same sum without the extra byte: the three files together come to exactly
             // 20971520, which is still accepted.
             writeFile(p / "big.bin", "");
             ::truncate((p / "big.bin").c_str(), 20971520 - static_cast<off_t>(fs::file_size(p / "plugin.json") + fs::file_size(p / "bin/run"))); },
         ""},
        // PKG: the package's own folder.
        {"executable missing", [](const fs::path& p) { fs::remove(p / "bin/run"); },
         "The plugin executable was not found at PKG/bin/run (executable \"bin/run\" in plugin.json)."},
        {"executable is a folder", [](const fs::path& p) { fs::remove(p / "bin/run"); fs::create_directory(p / "bin/run"); }, "The plugin executable is not a file."},
        {"executable is a FIFO", [](const fs::path& p) { fs::remove(p / "bin/run"); ::mkfifo((p / "bin/run").c_str(), 0755); },
         "The plugin executable is not a file."},
        {"icon is a FIFO", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"icon":"i.png")")); ::mkfifo((p / "i.png").c_str(), 0644); },
         "The plugin icon is not a file."},
        {"executable not runnable", [](const fs::path& p) { ::chmod((p / "bin/run").c_str(), 0644); }, "The plugin executable is not marked as runnable."},
        {"icon is a folder", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"icon":"art")")); fs::create_directory(p / "art"); },
         "The plugin icon is not a file."},
        {"icon too large", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"icon":"i.png")")); writeFile(p / "i.png", std::string(1572865, 'x')); },
         "Plugin icons can be up to 1.5 MB."},
        {"icon at the limit", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"icon":"i.png")")); writeFile(p / "i.png", std::string(1572864, 'x')); }, ""},
        {"icon missing", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"icon":"none.png")")); }, "filesystem"},
        {"full disk access", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"permissions":["camera","FULLDISKACCESS"])")); },
         "Plugin permissions are invalid: Full Disk Access can't be requested by plugins."},
        {"capitalised permission", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"permissions":["Camera"])")); },
         "Plugin permissions are invalid: Unknown permission \"Camera\"."},
        {"glance symbol checked before size", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"lake":{"size":"huge","glance":{"systemImage":"no.such.symbol"}})")); },
         "Plugin lake is invalid: Unknown glance systemImage \"no.such.symbol\". Use a symbol name from HalvanaKit's symbol list (symbol-names.md)."},
        {"unknown lake size", [](const fs::path& p) { writeFile(p / "plugin.json", manifestJSON("a.b.c", R"(,"lake":{"size":"huge"})")); },
         "Plugin lake is invalid: Unknown size \"huge\". Use small, normal, big, notification."},
    };
    // Content and modification time are noted before the first case, so that a validation that
    // wrote through one of the links would show up at the end.
    const std::string secretBefore = readFile(outside / "secret.txt");
    const auto secretTime = fs::last_write_time(outside / "secret.txt");
    int index = 0;
    for (const auto& c : cases) {
        // The running number gives each case its own folder: case0.halvanaplugin,
        // case1.halvanaplugin and so on. Nothing a row leaves behind, such as a FIFO or a link,
        // can reach the next row.
        const fs::path pkg = makePackage(work, "case" + std::to_string(index++) + ".halvanaplugin");
        c.tamper(pkg);
        const Outcome outcome = validate(*manager.manager, pkg);
        std::string expected = c.expected;
        // The folder is known only at run time, so the table writes PKG for it. PKG/bin/run
        // becomes the resolved path of this case's folder followed by /bin/run. Only the first PKG
        // in a message is replaced.
        if (const auto at = expected.find("PKG"); at != std::string::npos)
            expected.replace(at, 3, fs::canonical(pkg).string());
        // An empty expectation means accepted; the text is then printed only to explain an
        // unexpected refusal.
        if (expected.empty())
            EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.text;
        else
            EXPECT_EQ(outcome.text, expected) << c.name;
    }
    // Checked once, after all the cases have run, so a failure here does not tell which row
    // touched the file.
    EXPECT_EQ(readFile(outside / "secret.txt"), secretBefore);
    EXPECT_EQ(fs::last_write_time(outside / "secret.txt"), secretTime);
}

// The extension is matched without regard to case, and it is demanded only when the caller asks
// for it.
TEST_F(PackageValidation, ExtensionRuleAndTheMissingManifestLogLine)
{
    EXPECT_TRUE(validate(*manager.manager, makePackage(work, "UPPER.HALVANAPLUGIN")).ok);
    EXPECT_EQ(validate(*manager.manager, makePackage(work, "Clock.plugin")).text, "Choose a .halvanaplugin package.");
    // Reuses the folder made on the line before. The same package that was refused for its
    // extension passes once the extension is not required, so nothing else about it was wrong.
    EXPECT_TRUE(validate(*manager.manager, work / "Clock.plugin", false).ok);
    // The right extension is not enough: a regular file with that name gets the same message as a
    // folder with the wrong one.
    writeFile(work / "file.halvanaplugin", "not a folder");
    EXPECT_EQ(validate(*manager.manager, work / "file.halvanaplugin").text, "Choose a .halvanaplugin package.");
}

// Each row is the inside of the settings array of an otherwise valid manifest, with the message it
// must give. The prefix common to these messages is added at the comparison.
TEST_F(PackageValidation, SettingsRulesInOrder)
{
    struct Case {
        std::string settings;
        std::string message; // empty: valid
    };
    // Builds 25 switches with the ids s0 to s24, one more than the 24 allowed. The ids differ and
    // the titles are valid, so the count is the only rule broken. The comma goes before every item
    // but the first.
    auto many = [] {
        std::string s;
        for (int i = 0; i < 25; ++i)
            s += std::string(i ? "," : "") + R"({"id":"s)" + std::to_string(i) + R"(","type":"switch","title":"T"})";
        return s;
    };
    // Some rows fix an edge. With min 0 and max 1 a step of 1 is accepted, as it equals the range,
    // while 1.5 is refused. A slider default that is not a number is let through, though a number
    // outside the range is not. Blank options do not count, so " " and "" leave none. "x" and " x
    // " are duplicates because surrounding spaces are ignored. The number 1 does not match the
    // option "1". The scheme of a url may be in capitals.
    const Case cases[] = {
        {many(), "Use 24 settings or fewer."},
        {R"({"id":"1a","type":"switch","title":"T"})", "Setting id \"1a\" is invalid."},
        {R"({"id":"a","type":"switch","title":"T"},{"id":"a","type":"switch","title":"U"})", "Setting id \"a\" is duplicated."},
        {R"({"id":"a","type":"switch","title":" T"})", "Setting \"a\" title is invalid."},
        {R"({"id":"a","type":"switch","title":"T","tint":"Blue"})", "Setting \"a\" tint is invalid."},
        {R"({"id":"a","type":"switch","title":"T","default":"maybe"})", "Switch setting \"a\" must use a boolean default."},
        {R"({"id":"a","type":"slider","title":"T","min":0,"max":1,"step":1})", ""},
        {R"({"id":"a","type":"slider","title":"T","min":0,"max":1,"step":1.5})", "Slider setting \"a\" step is invalid."},
        {R"({"id":"a","type":"slider","title":"T","min":0,"max":1,"default":2})", "Slider setting \"a\" default is outside its range."},
        {R"({"id":"a","type":"slider","title":"T","default":"lots"})", ""},
        {R"({"id":"a","type":"slider","title":"T","min":5,"max":5})", "Slider setting \"a\" needs min lower than max."},
        {R"({"id":"a","type":"select","title":"T","options":[" ",""]})", "Select setting \"a\" needs 1-24 options."},
        {R"({"id":"a","type":"select","title":"T","options":["1","2"],"default":1})", "Select setting \"a\" default must match one option."},
        {R"({"id":"a","type":"select","title":"T","options":["x"," x "]})", "Select setting \"a\" has duplicate options."},
        {R"({"id":"a","type":"button","title":"T"})", "Button setting \"a\" needs a url."},
        {R"({"id":"a","type":"button","title":"T","url":"file:///etc/passwd"})", "Button setting \"a\" url must be http or https."},
        {R"({"id":"a","type":"button","title":"T","url":"HTTPS://example.com"})", ""},
    };
    for (const auto& c : cases) {
        // Decoding must succeed even for the rows that break a rule: the decoder only reads the
        // shape, and the rules belong to validateManifest. If a row failed to decode, ASSERT_TRUE
        // would end the test there, since there would be no manifest to check.
        auto manifest = HalvanaJSONPluginManifest::decode(manifestJSON("a.b.c", ",\"settings\":[" + c.settings + "]"));
        ASSERT_TRUE(manifest.ok()) << c.settings;
        // Stays empty when validateManifest returns without throwing, which is what a row with an
        // empty message expects.
        std::string got;
        try {
            manager->validateManifest(manifest.value());
        } catch (const Error& e) {
            got = e.errorDescription();
        }
        // The expected text is empty for a valid row, otherwise the prefix and the row's message.
        // Both outcomes go through this one comparison, so a missing error fails as surely as a
        // wrong one.
        EXPECT_EQ(got, c.message.empty() ? "" : "Plugin settings are invalid: " + c.message) << c.settings;
    }
}

TEST_F(PackageValidation, PermissionsAndLakeSize)
{
    // `camera` is listed twice and must come back once, before `microphone`. The `lake` object is
    // present but names no size, which must give `normal` and not an error.
    auto manifest = HalvanaJSONPluginManifest::decode(manifestJSON("a.b.c", R"(,"permissions":["camera","microphone","camera"],"lake":{})"));
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(HalvanaJSONPluginPackageManager::validatedPermissions(manifest.value()),
              (std::vector{HalvanaJSONPluginPermission::camera, HalvanaJSONPluginPermission::microphone}));
    EXPECT_EQ(HalvanaJSONPluginPackageManager::validatedLakeSize(manifest.value()), HalvanaJSONPluginLakeSize::normal);
}

// Computes the digest a second time, independently of the manager, so that a change to its byte
// layout is noticed even if it stays consistent with itself.
TEST_F(PackageValidation, DigestFormatAndWhatItDependsOn)
{
    const fs::path a = makePackage(work, "A.halvanaplugin");
    writeFile(a / "res" / "data.txt", "hello");
    // The documented form: sorted paths, each relative path, 0x00, bytes, 0x00.
    Platform::Crypto::Sha256 expected;
    // The list is written in sorted path order by hand, because the order of the updates is part
    // of the result. The two files made by makePackage are read back from disk so that the test
    // does not repeat their contents.
    for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"bin/run", readFile(a / "bin/run")}, {"plugin.json", readFile(a / "plugin.json")}, {"res/data.txt", "hello"}}) {
        expected.update(path);
        // The length has to be given. A view made from "\0" alone would stop at the zero and be
        // empty, and the separator would be lost. Without it, path "ab" with content "c" would
        // feed the same bytes as path "a" with content "bc".
        expected.update(std::string_view("\0", 1));
        expected.update(bytes);
        expected.update(std::string_view("\0", 1));
    }
    const std::string digest = HalvanaJSONPluginPackageManager::packageSHA256(a);
    EXPECT_EQ(digest, Platform::Crypto::lowerHex(expected.finish()));

    const fs::path b = work / "B.halvanaplugin";
    // `b` must not exist before this call, as the copy refuses a destination that is already
    // there.
    HalvanaJSONPluginPackageManager::copyPackageFolder(a, b);
    EXPECT_EQ(HalvanaJSONPluginPackageManager::packageSHA256(b), digest); // folder name plays no part
    fs::create_directory(b / "empty");
    fs::create_symlink("bin/run", b / "link");
    EXPECT_EQ(HalvanaJSONPluginPackageManager::packageSHA256(b), digest); // nor empty folders and links
    // The bytes of the file stay the same and only its relative path changes, so a different
    // digest proves that the path is hashed as well.
    fs::rename(b / "res/data.txt", b / "res/data2.txt");
    EXPECT_NE(HalvanaJSONPluginPackageManager::packageSHA256(b), digest);
}

// Builds a source with one entry for each rule of the copy, then reads the result without
// following links. The copy does not validate: it carries over whatever links the source has.
TEST_F(PackageValidation, CopyKeepsLinksSkipsSpecialFilesAndTamesModes)
{
    const fs::path src = makePackage(work, "Src.halvanaplugin");
    // The target does not exist, so a copy that followed the link instead of recreating it would
    // have nothing to read.
    fs::create_symlink("../somewhere/else", src / "bin/link");
    ::mkfifo((src / "pipe").c_str(), 0644);
    // The mode is raised to 04775 next: set-user-id, and write access for the group. Neither may
    // survive, so the copy is expected at 0755.
    writeFile(src / "bin/tool", "x", 0755);
    ::chmod((src / "bin/tool").c_str(), 04775);
    // The inner file must be written while its folder is still writable; after the change to 0555
    // an ordinary user could not create it. The copy meets the same problem in its own `ro` folder
    // and still has to deliver the file.
    writeFile(src / "ro/inner.txt", "inside a read-only folder");
    ::chmod((src / "ro").c_str(), 0555);
    // Writable by everyone in the source; the copy must drop that for group and others and arrive
    // as 0644.
    writeFile(src / "shared.txt", "x", 0666);
    // The first entry leaves the access time alone, the second sets the modification time to a
    // fixed moment in the past. With a fresh time, a copy that merely stamped the file with the
    // present could pass the later comparison by chance.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, (src / "shared.txt").c_str(), times, 0);

    const fs::path dst = work / "Dst.halvanaplugin";
    HalvanaJSONPluginPackageManager::copyPackageFolder(src, dst);

    EXPECT_EQ(fs::read_symlink(dst / "bin/link"), "../somewhere/else");
    // Uses symlink_status so that the name itself is looked up; a link left there would count as
    // present even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "pipe")));
    // The mask 07777 keeps the set-id and sticky bits. With 0777 a copy left at 04755 would read
    // as 0755 and the leftover bit would go unnoticed. lstat describes the entry itself and not
    // what a link leads to.
    auto mode = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(dst / "bin/tool"), 0755u);
    EXPECT_EQ(mode(dst / "shared.txt"), 0644u);
    EXPECT_EQ(mode(dst / "ro"), 0755u); // the owner keeps write access so the folder can be removed again
    EXPECT_EQ(readFile(dst / "ro/inner.txt"), "inside a read-only folder");
    EXPECT_EQ(fs::last_write_time(dst / "shared.txt"), fs::last_write_time(src / "shared.txt"));
    // An existing destination is not overwritten.
    EXPECT_THROW(HalvanaJSONPluginPackageManager::copyPackageFolder(src, dst), fs::filesystem_error);
    ::chmod((src / "ro").c_str(), 0755);
}

// A link swapped in after an entry was looked at (a folder, or the folder a
// file lies in) is never read through: the copy fails or copies what was
// there, and nothing from outside the package reaches the copy.
TEST_F(PackageValidation, CopyNeverReadsThroughALinkPlantedWhileCopying)
{
    // Has the same file name as the one in the package, so the path data/data.txt also exists
    // through the planted link. A copy that followed it would succeed and bring this text along,
    // which the content check below would catch.
    writeFile(outside / "data.txt", "outside secret");
    struct Row {
        std::string swapped; // the folder replaced by a link to `outside`
        std::string entry;   // when the copy reaches this entry
        bool copyFails;
    };
    // In the first row `data` is already a link when the copy comes to open it, so the copy must
    // fail. In the second the copy is past the folder and has reached data/data.txt when the swap
    // happens; it must still deliver the bytes of the original file, which now lies in moved-away.
    const std::vector<Row> rows = {
        {"data", "data", true},           // folder swapped before it is opened
        {"data", "data/data.txt", false}, // folder swapped while its file is copied
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        const fs::path src = work / "Src.halvanaplugin";
        const fs::path dst = work / "Dst.halvanaplugin";
        // Both rows use the same two paths. The source still holds the planted link from the row
        // before; remove_all deletes the link itself and not its target, so `outside` survives.
        // The destination must go because the copy refuses an existing one.
        fs::remove_all(src);
        fs::remove_all(dst);
        writeFile(src / "data/data.txt", "package data");
        // The hook is called with entries of the source as the copy reaches them, and acts only on
        // the one named by the row. It holds references to locals of this loop, so it must be
        // cleared before they go out of scope.
        HalvanaJSONPluginPackageManager::setCopyEntryHookForTesting([&](const fs::path& entry) {
            if (entry != src / row.entry)
                return;
            // The folder is renamed, not deleted, so the original file still exists for a copy
            // that has already entered it. The rename also has to come first, to free the name for
            // the link.
            fs::rename(src / row.swapped, work / "moved-away");
            fs::create_directory_symlink(outside, src / row.swapped);
        });
        bool failed = false;
        try {
            HalvanaJSONPluginPackageManager::copyPackageFolder(src, dst);
        } catch (const fs::filesystem_error&) {
            failed = true;
        }
        // Cleared whether the copy failed or not. The hook is set on the class and not on one
        // manager, so it would otherwise stay in force for later copies and refer to variables
        // that no longer exist.
        HalvanaJSONPluginPackageManager::setCopyEntryHookForTesting({});
        EXPECT_EQ(failed, row.copyFails);
        // The content is compared only if there is a file, since readFile gives an empty text for
        // a missing one and would report a confusing mismatch in the row that must fail.
        if (fs::exists(dst / "data/data.txt")) {
            EXPECT_EQ(readFile(dst / "data/data.txt"), "package data");
        }
        // The file exists exactly when the copy was meant to succeed, so a failed copy may not
        // leave one behind at this path.
        EXPECT_EQ(fs::exists(dst / "data/data.txt"), !row.copyFails);
        // Frees the name for the next row: renaming a folder onto one that exists and is not empty
        // fails, and the swap would then never take place.
        fs::remove_all(work / "moved-away");
    }
}
