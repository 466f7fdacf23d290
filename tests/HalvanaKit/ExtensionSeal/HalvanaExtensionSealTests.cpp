/*
 * Seals small bundles, changes them and checks what the seal then reports, first through the
 * library and then through the command line tool. Keys come from fixed seeds, so the same letter
 * gives the same team in every test. A seal describes the files as they were when it was made,
 * which is why each change is written after sealing. The last test builds nothing: it checks the
 * finished sample bundle against a seed read from the source tree.
 */
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Seal = HalvanaExtensionSeal;

namespace {

// Owns a fresh folder for one test or one case; everything in it goes when the object does.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp fills in the pattern in place, so it needs a writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "halvana-seal-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(path); }
    fs::path path;
};

// Replaces the whole content of an existing file. The stream is a temporary that closes at the end
// of the statement, so the bytes are in the file on return.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The identifier in Info.plist matters to the tool, which takes it from there; the library calls
// are given it as an argument.
fs::path sampleBundle(const fs::path& root)
{
    const fs::path bundle = root / "Clock.appex";
    write(bundle / "Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>com.example.clock</string></dict></plist>");
    write(bundle / "Contents/bin/clock", "#!/bin/sh\necho clock\n");
    write(bundle / "Contents/Resources/Clock.qml", "Item {}\n");
    return bundle;
}

// The seed is 32 copies of one character, so key('k') can be called again wherever the same pair
// is needed. The result is dereferenced unchecked, which relies on a seed of the right length.
Platform::Crypto::Ed25519KeyPair key(char fill)
{
    return *Platform::Crypto::ed25519KeyPairFromSeed(std::string(32, fill));
}

// Returns the error output mixed with the normal output. The command goes through the shell, so
// paths must not need quoting. The status is -1 if the command could not be started or did not
// exit normally.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), int(buffer.size()), pipe))
        output += buffer.data();
    const int rc = pipe ? ::pclose(pipe) : -1;
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

TEST(ExtensionSeal, TeamIdentifierIsTenBase32CharactersOfTheKeysDigest)
{
    // Worked out apart from this code: base32(sha256(key))[:10].
    auto hex = [](const std::string& h) {
        std::string out;
        // Two digits make one byte: "d7" becomes 215. The 64 digits below give the 32 bytes of a
        // key.
        for (std::size_t i = 0; i < h.size(); i += 2)
            out.push_back(char(std::stoi(h.substr(i, 2), nullptr, 16)));
        return out;
    };
    EXPECT_EQ(Seal::teamIdentifier(hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")), "EH7DDX5BKS");
    EXPECT_EQ(Seal::teamIdentifier(std::string(32, '\0')), "MZUHVLPYMK");
}

TEST(ExtensionSeal, ASealHoldsOnlyWhileEveryFileIsAsSealedUnderTheKeyItNames)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& bundle)> change;
        bool valid;
        std::string message; // part of it
    };
    // Only the key is swapped in, nothing is signed with it; the table's lambda refers to it, so
    // it must outlive the table.
    const auto other = key('o');
    const std::vector<Case> cases = {
        {"untouched", [](const fs::path&) {}, true, ""},
        {"one file changed", [](const fs::path& b) { write(b / "Contents/bin/clock", "#!/bin/sh\necho evil\n"); }, false,
         "Contents/bin/clock was changed"},
        {"one file added", [](const fs::path& b) { write(b / "Contents/Resources/extra.so", "x"); }, false,
         "Contents/Resources/extra.so was added"},
        {"a file added beside the seal",
         [](const fs::path& b) { write(b / "Contents/_HalvanaSeal/loader.so", "x"); }, false,
         "Contents/_HalvanaSeal/loader.so was added"},
        {"one file removed", [](const fs::path& b) { fs::remove(b / "Contents/Resources/Clock.qml"); }, false,
         "Contents/Resources/Clock.qml is missing"},
        {"key swapped in the list",
         [&](const fs::path& b) {
             // The list now names another key while the signature is still the one made with key
             // 'k', so checking it under the named key must fail. Both keys are 32 bytes and so 44
             // characters in Base64, and the list keeps its length.
             std::string list = read(b / Seal::listPath);
             const std::string mine = Platform::Crypto::encodeBase64(key('k').publicKey);
             list.replace(list.find(mine), mine.size(), Platform::Crypto::encodeBase64(other.publicKey));
             write(b / Seal::listPath, list);
         },
         false, "signature is not valid"},
        {"signature cut short", [](const fs::path& b) { write(b / Seal::signaturePath, read(b / Seal::signaturePath).substr(0, 63)); },
         false, "signature is not valid"},
        {"seal removed", [](const fs::path& b) { fs::remove_all(b / "Contents/_HalvanaSeal"); }, false, "not sealed"},
        {"a link in the bundle", [](const fs::path& b) { fs::create_symlink("/etc/passwd", b / "Contents/Resources/link"); },
         false, "cannot cover: Contents/Resources/link"},
        {"a FIFO in the bundle", [](const fs::path& b) { ::mkfifo((b / "Contents/pipe").c_str(), 0600); }, false,
         "cannot cover: Contents/pipe"},
    };
    // Every case gets its own bundle, so one case's change can't show up in the next.
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const fs::path bundle = sampleBundle(folder.path);
        // An empty optional means that sealing succeeded.
        ASSERT_EQ(Seal::seal(bundle.string(), "com.example.clock", key('k').secretKey), std::nullopt) << c.name;
        c.change(bundle);
        const auto check = Seal::check(bundle.string());
        EXPECT_EQ(check.isValid, c.valid) << c.name << ": " << check.message;
        // The untouched case has an empty part, which is found at position 0 of whatever message
        // there is.
        EXPECT_NE(check.message.find(c.message), std::string::npos) << c.name << ": " << check.message;
        if (c.valid) {
            EXPECT_EQ(check.identifier, "com.example.clock");
            EXPECT_EQ(check.teamIdentifier, Seal::teamIdentifier(key('k').publicKey));
        }
    }
}

TEST(ExtensionSeal, ResealingWithAnotherKeyGivesAnotherTeam)
{
    TemporaryFolder folder;
    const fs::path bundle = sampleBundle(folder.path);
    ASSERT_FALSE(Seal::seal(bundle.string(), "com.example.clock", key('k').secretKey));
    const std::string first = Seal::check(bundle.string()).teamIdentifier;
    // The bundle is unchanged and its seal intact, yet a different key must still replace that
    // seal.
    ASSERT_FALSE(Seal::seal(bundle.string(), "com.example.clock", key('o').secretKey));
    const auto second = Seal::check(bundle.string());
    EXPECT_TRUE(second.isValid);
    EXPECT_NE(second.teamIdentifier, first);
    EXPECT_EQ(second.teamIdentifier, Seal::teamIdentifier(key('o').publicKey));
}

TEST(ExtensionSeal, FileIdentityChangesWithAnyWriteAndOnlyThen)
{
    TemporaryFolder folder;
    const fs::path bundle = sampleBundle(folder.path);
    const std::string before = Seal::fileIdentity(bundle.string());
    EXPECT_FALSE(before.empty());
    // Nothing was written in between, so asking twice must give the same answer.
    EXPECT_EQ(Seal::fileIdentity(bundle.string()), before);
    // The same bytes written again still count as a change: the seal is read anew.
    write(bundle / "Contents/Resources/Clock.qml", "Item {}\n");
    const std::string rewritten = Seal::fileIdentity(bundle.string());
    EXPECT_NE(rewritten, before);
    // A bundle replaced by a copy of itself.
    fs::rename(bundle, folder.path / "old.appex");
    // The copy has the same paths and bytes but consists of new files, so the identity must not
    // rest on content alone.
    fs::copy(folder.path / "old.appex", bundle, fs::copy_options::recursive);
    EXPECT_NE(Seal::fileIdentity(bundle.string()), rewritten);
    // A bundle that does not exist gives an empty identity and no exception.
    EXPECT_EQ(Seal::fileIdentity((folder.path / "missing.appex").string()), "");
}

TEST(ExtensionSealTool, KeygenSealAndVerifyAsAnAuthorRunsThem)
{
    TemporaryFolder folder;
    const fs::path bundle = sampleBundle(folder.path);
    const std::string tool = HALVANA_SEAL_TOOL;
    const std::string keyFile = (folder.path / "author.key").string();
    int status = -1;
    const std::string made = run(tool + " keygen " + keyFile, &status);
    ASSERT_EQ(status, 0) << made;
    // Exactly 0600: the mask keeps the special bits in the comparison out, and the secret key is
    // readable by its owner alone.
    EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string team = run(tool + " team-id " + keyFile);
    // Drops the newline that run() keeps, so the team can be found inside other lines.
    team.pop_back();
    EXPECT_NE(made.find("team identifier " + team), std::string::npos);

    // The identifier comes from the bundle's Info.plist.
    EXPECT_NE(run(tool + " seal --key " + keyFile + " " + bundle.string(), &status).find(team), std::string::npos);
    EXPECT_EQ(status, 0);
    // The whole output is compared, so an extra line or warning would fail the test.
    EXPECT_EQ(run(tool + " verify " + bundle.string(), &status),
              "identifier com.example.clock\nteam identifier " + team + "\n");
    // An intact seal is left as it was.
    const auto written = fs::last_write_time(bundle / Seal::listPath);
    // The second run has the same key and unchanged files; it prints nothing, and the list's write
    // time shows that it was not rewritten.
    EXPECT_EQ(run(tool + " seal --key " + keyFile + " " + bundle.string(), &status), "");
    EXPECT_EQ(fs::last_write_time(bundle / Seal::listPath), written);

    write(bundle / "Contents/bin/clock", "changed");
    EXPECT_NE(run(tool + " verify " + bundle.string(), &status).find("Contents/bin/clock was changed"), std::string::npos);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run(tool + " keygen " + keyFile, &status).find("team identifier"), std::string::npos); // never overwrites a key
    EXPECT_EQ(status, 1);
}

TEST(ExtensionSealTool, TheBuildSealedTheSampleWithTheTestsKey)
{
    const char* source = std::getenv("HALVANA_TEST_SOURCE_DIR");
    // Must stop here when the variable is not set, as a path can't be built from a null pointer.
    ASSERT_TRUE(source);
    const auto seed = Platform::Crypto::decodeBase64Lenient(read(fs::path(source) / "tests/data/extension-seal/test-seal-key"));
    ASSERT_TRUE(seed);
    const auto check = Seal::check(HALVANA_SAMPLE_EXTENSION_BUNDLE);
    EXPECT_TRUE(check.isValid) << check.message;
    EXPECT_EQ(check.identifier, "com.halvana.samples.clock");
    // The file holds a seed and not a public key, so the pair is derived before the team can be
    // compared.
    EXPECT_EQ(check.teamIdentifier, Seal::teamIdentifier(Platform::Crypto::ed25519KeyPairFromSeed(*seed)->publicKey));
}

} // namespace
