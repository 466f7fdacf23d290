// halvana-extension-seal: signs the list of every file of an extension bundle.
//   keygen KEYFILE                       writes a new key (the seed in Base64, mode 0600)
//   team-id KEYFILE                      prints the team identifier of the key
//   seal --key KEYFILE [--identifier ID] BUNDLE
//   verify BUNDLE                        prints the identifier and team identifier, or why not
#include "HalvanaKit/ExtensionSeal/HalvanaExtensionSeal.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/PropertyList/PropertyList.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives status 2 for a command line that matches no command, against 1 from fail for a command
// that was understood but did not succeed. Both return their status so that callers can write the
// message and leave in one statement.
int usage()
{
    std::fprintf(stderr, "usage: halvana-extension-seal keygen KEYFILE\n"
                         "       halvana-extension-seal team-id KEYFILE\n"
                         "       halvana-extension-seal seal --key KEYFILE [--identifier ID] BUNDLE\n"
                         "       halvana-extension-seal verify BUNDLE\n");
    return 2;
}

// Writes to stderr, so stdout carries only the results of a command and stays usable in scripts.
int fail(const std::string& message)
{
    std::fprintf(stderr, "halvana-extension-seal: %s\n", message.c_str());
    return 1;
}

// Returns the key pair derived from the seed in the file. On nullopt the reason is in *error,
// which must point to a string; on success *error is left alone.
std::optional<Platform::Crypto::Ed25519KeyPair> readKey(const std::string& path, std::string* error)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The insertion above sets its failure flags on text, not on file, so this test reports a file
    // that could not be opened.
    if (!file) {
        *error = "cannot read the key file " + path;
        return std::nullopt;
    }
    const auto seed = Platform::Crypto::decodeBase64Lenient(text.str());
    // A failed decode and a seed the key derivation rejects both end as an empty pair, which is
    // why they share one message.
    auto pair = seed ? Platform::Crypto::ed25519KeyPairFromSeed(*seed) : std::nullopt;
    if (!pair)
        *error = "the key file " + path + " does not hold a 32-byte Ed25519 seed in Base64";
    return pair;
}

// An unreadable plist, a missing key, a value that is not a string and an empty string all give
// nullopt. The caller therefore has a single case to handle, and never seals under an empty
// identifier taken from the plist.
std::optional<std::string> bundleIdentifier(const std::string& bundle)
{
    const auto read = Platform::PropertyList::readFile(bundle + "/Contents/Info.plist");
    if (!read.value)
        return std::nullopt;
    const auto* identifier = read.value->find("CFBundleIdentifier");
    if (!identifier || !identifier->string() || identifier->string()->empty())
        return std::nullopt;
    return *identifier->string();
}

int keygen(const std::string& path)
{
    const std::string seed = Platform::Crypto::randomEd25519Seed();
    // O_EXCL makes the call fail when the path already exists, so a second keygen cannot overwrite
    // a key that bundles were sealed with. The mode is given at creation, so the seed is at no
    // moment readable by other users.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot create " + path + ": " + std::strerror(errno));
    const std::string text = Platform::Crypto::encodeBase64(seed) + "\n";
    // A short write counts as a failure too, since a truncated seed would not be the key reported
    // below.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written)
        return fail("cannot write " + path);
    // Only the seed is stored. The public key and team identifier are derived from it, here and
    // again by readKey on each later use.
    const auto pair = Platform::Crypto::ed25519KeyPairFromSeed(seed);
    std::printf("team identifier %s\npublic key %s\n", HalvanaExtensionSeal::teamIdentifier(pair->publicKey).c_str(),
                Platform::Crypto::encodeBase64(pair->publicKey).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Drops the program name, so args[0] is the command and a size of 2 means the command plus one
    // operand. A known command with another count falls through to the usage text at the end.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string& command = args[0];
    if (command == "keygen" && args.size() == 2)
        return keygen(args[1]);
    if (command == "team-id" && args.size() == 2) {
        std::string error;
        const auto pair = readKey(args[1], &error);
        if (!pair)
            return fail(error);
        std::printf("%s\n", HalvanaExtensionSeal::teamIdentifier(pair->publicKey).c_str());
        return 0;
    }
    if (command == "verify" && args.size() == 2) {
        const auto check = HalvanaExtensionSeal::check(args[1]);
        if (!check.isValid)
            return fail(check.message);
        // The identifier is optional even in a valid result, and an absent one prints as an empty
        // string.
        std::printf("identifier %s\nteam identifier %s\n", check.identifier.value_or("").c_str(),
                    check.teamIdentifier.c_str());
        return 0;
    }
    if (command == "seal") {
        std::optional<std::string> keyPath, identifier, bundle;
        // Options and the bundle may come in any order, and a repeated option keeps its last
        // value. An option takes the next argument through ++i; without one it fails the "--" test
        // of the third branch and ends in the usage text. For "seal --key k --identifier", i is 3
        // and i + 1 is not below 4, so it is refused, as is a second bundle.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--key" && i + 1 < args.size())
                keyPath = args[++i];
            else if (args[i] == "--identifier" && i + 1 < args.size())
                identifier = args[++i];
            else if (!bundle && !args[i].starts_with("--"))
                bundle = args[i];
            else
                return usage();
        }
        if (!keyPath || !bundle)
            return usage();
        std::string error;
        const auto pair = readKey(*keyPath, &error);
        if (!pair)
            return fail(error);
        // A given --identifier wins, and the plist is then not read at all.
        if (!identifier)
            identifier = bundleIdentifier(*bundle);
        if (!identifier)
            return fail("the bundle's Contents/Info.plist names no CFBundleIdentifier; pass --identifier");
        // An intact seal by the same key stays as it is, so a build does not touch the bundle.
        const auto current = HalvanaExtensionSeal::check(*bundle);
        // All three must match: a valid seal by another key, or one under another identifier, is
        // replaced. This path succeeds without printing anything.
        if (current.isValid && current.publicKey == pair->publicKey && current.identifier == identifier)
            return 0;
        // The returned optional holds an error message, so a value here means that sealing failed.
        if (auto sealError = HalvanaExtensionSeal::seal(*bundle, *identifier, pair->secretKey))
            return fail(*sealError);
        std::printf("sealed %s as %s, team identifier %s\n", bundle->c_str(), identifier->c_str(),
                    HalvanaExtensionSeal::teamIdentifier(pair->publicKey).c_str());
        return 0;
    }
    return usage();
}
