/*
 * Reads the signed marketplace catalogue from its local cache and yields it only when the
 * signature verifies and the contents decode. The path runs through load: it needs a usable key,
 * reads both files, hands the raw bytes to verifySignature and then to decodeCatalogue, which
 * parses them, checks the format version and has the entries filtered and sorted. Decoding is
 * strict, so one malformed entry rejects the whole catalogue, while sanitizing drops unusable
 * entries one by one. The cache object holds nothing but its configuration, so each load reads the
 * files anew.
 */
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginMarketplace.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageError.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginManifest.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaInstalledJSONPlugin.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginFolders.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginPackageRules.h"
#include "Platform/Crypto/Crypto.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Files/BoundedFileRead.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

#ifndef HALVANA_MARKETPLACE_HOST
// A build may define its own host. It must be a string literal without a trailing slash, since
// defaultConfiguration appends "/plugins.json" directly.
#define HALVANA_MARKETPLACE_HOST "https://market.halvana.app"
#endif
#ifndef HALVANA_MARKETPLACE_PUBLIC_KEY
#define HALVANA_MARKETPLACE_PUBLIC_KEY ""
#endif

namespace R = HalvanaJSONPluginJSONRead;
using nlohmann::json;
using Error = HalvanaJSONPluginPackageError;

namespace {

// The user defaults key that holds the catalogue's signing key; the build's
// key is its default value.
constexpr const char* signingKeySettingKey = "HalvanaTessaro.marketplaceSigningPublicKey";

// An absent key gives none, but a key that is present with empty or malformed text throws. The
// text is returned as written, not in the form QUrl would print.
std::optional<std::string> optionalURL(const json& o, const char* key)
{
    auto text = R::optionalString(o, key);
    if (text) {
        const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
        if (text->empty() || !url.isValid())
            throw R::Failure{std::string(key) + " is not a URL"};
    }
    return text;
}

std::string requiredURL(const json& o, const char* key)
{
    auto v = optionalURL(o, key);
    if (!v)
        throw R::Failure{std::string(key) + " is missing"};
    return *v;
}

// Tells the two accepted forms apart by length and fixed positions: "2024-05-01T10:20:30Z" has 20
// characters with the zone at index 19, and "2024-05-01T10:20:30+02:00" has 25 with the sign at 19
// and the offset's colon at 22.
std::optional<std::chrono::system_clock::time_point> internetDate(const std::string& text)
{
    // Date and time without fractional seconds, with "Z" or a numeric offset.
    const bool zulu = text.size() == 20 && text[19] == 'Z';
    const bool offset = text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':';
    // The length tests come first, so index 10 is read only when the text is known to be long
    // enough.
    if ((!zulu && !offset) || text[10] != 'T' || text.find('.') != std::string::npos)
        return std::nullopt;
    const QDateTime dt = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // Milliseconds since the epoch no longer depend on the offset: 10:20:30+02:00 and 08:20:30Z
    // give the same time point.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(dt.toMSecsSinceEpoch()));
}

// Throws R::Failure at the first field that does not fit.
// HalvanaJSONPluginMarketplaceManifest::decode catches it outside its loop, so no partly read list
// ever comes out.
HalvanaJSONPluginMarketplaceEntry decodeEntry(const json& e)
{
    R::requireObject(e, "entry");
    HalvanaJSONPluginMarketplaceEntry out;
    out.identifier = R::requiredString(e, "identifier");
    out.name = R::requiredString(e, "name");
    out.version = R::requiredString(e, "version");
    out.developerName = R::optionalString(e, "developerName");
    // A missing list stays none, while an empty array becomes an empty vector; the two remain
    // distinguishable in the entry.
    if (const json* v = R::member(e, "developers")) {
        if (!v->is_array())
            throw R::Failure{"developers is not an array"};
        std::vector<HalvanaJSONPluginMarketplaceDeveloper> developers;
        for (const auto& d : *v) {
            R::requireObject(d, "developer");
            developers.push_back({R::requiredString(d, "name"), optionalURL(d, "profileURL"), optionalURL(d, "avatarURL")});
        }
        out.developers = std::move(developers);
    }
    out.description = R::optionalString(e, "description");
    out.category = R::optionalString(e, "category");
    out.iconURL = optionalURL(e, "iconURL");
    out.packageURL = requiredURL(e, "packageURL");
    out.packageSHA256 = R::requiredString(e, "packageSHA256");
    out.archiveSHA256 = R::optionalString(e, "archiveSHA256");
    out.releaseNotesURL = optionalURL(e, "releaseNotesURL");
    out.developerProfileURL = optionalURL(e, "developerProfileURL");
    out.websiteURL = optionalURL(e, "websiteURL");
    out.supportURL = optionalURL(e, "supportURL");
    if (const json* v = R::member(e, "screenshotURLs")) {
        if (!v->is_array())
            throw R::Failure{"screenshotURLs is not an array"};
        std::vector<std::string> urls;
        for (const auto& u : *v) {
            // The reading helpers look values up by key, so each array element is wrapped in a
            // one-member object. A null or non-text element therefore fails like any other
            // required URL, with "u" as the name in the message.
            json wrapper = json{{"u", u}};
            urls.push_back(requiredURL(wrapper, "u"));
        }
        out.screenshotURLs = std::move(urls);
    }
    out.videoURL = optionalURL(e, "videoURL");
    out.downloadCount = R::optionalInteger(e, "downloadCount");
    out.rating = R::optionalNumber(e, "rating");
    out.featured = R::optionalBool(e, "featured");
    out.badge = R::optionalString(e, "badge");
    // An unknown status fails the whole catalogue. Hidden and revoked entries decode normally and
    // are dropped later by sanitizedMarketplaceEntries.
    const std::string status = R::requiredString(e, "status");
    if (status == "available")
        out.status = HalvanaJSONPluginMarketplaceStatus::available;
    else if (status == "hidden")
        out.status = HalvanaJSONPluginMarketplaceStatus::hidden;
    else if (status == "revoked")
        out.status = HalvanaJSONPluginMarketplaceStatus::revoked;
    else
        throw R::Failure{"status is not a marketplace status"};
    return out;
}

// The cache is ours (written by the application), so a link to it is followed.
std::optional<std::string> readRegularFile(const std::filesystem::path& path)
{
    auto bytes = Platform::Files::readRegularFile(path.string(), Platform::Files::noSizeLimit, true);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

// Gives the log the bare kind name for the three package errors that verifySignature and
// decodeCatalogue throw themselves; other errors keep their descriptive text.
std::string plainErrorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error)) {
        switch (e->kind()) {
        case Error::Kind::invalidMarketplaceCatalog:
            return "invalidMarketplaceCatalog";
        case Error::Kind::missingMarketplaceSigningPublicKey:
            return "missingMarketplaceSigningPublicKey";
        case Error::Kind::invalidMarketplaceSignature:
            return "invalidMarketplaceSignature";
        default:
            return e->errorDescription();
        }
    }
    return error.what();
}

} // namespace

std::optional<HalvanaJSONPluginMarketplaceManifest> HalvanaJSONPluginMarketplaceManifest::decode(std::string_view bytes, std::string* reason)
{
    // With exceptions switched off the parser returns a discarded value for bad input, which is
    // why is_discarded is tested before anything else touches the result.
    const json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    // Writes the reason only when the caller passed a string for it; on success that string is
    // left untouched.
    auto fail = [&](const std::string& why) -> std::optional<HalvanaJSONPluginMarketplaceManifest> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (j.is_discarded())
        return fail("The catalogue is not JSON.");
    try {
        R::requireObject(j, "catalogue");
        HalvanaJSONPluginMarketplaceManifest m;
        m.version = R::requiredInteger(j, "version");
        if (auto text = R::optionalString(j, "generatedAt")) {
            // generatedAt may be absent, but a date that is present and unreadable rejects the
            // catalogue instead of being treated as absent.
            m.generatedAt = internetDate(*text);
            if (!m.generatedAt)
                return fail("generatedAt is not an internet date and time.");
        }
        const json* plugins = R::member(j, "plugins");
        if (!plugins || !plugins->is_array())
            return fail("plugins is missing.");
        for (const auto& e : *plugins)
            m.plugins.push_back(decodeEntry(e));
        return m;
    } catch (const R::Failure& f) {
        // R::Failure is not a std::exception, so it has to be turned into a reason here; the
        // handler in load would not catch it.
        return fail("The catalogue cannot be read: " + f.message + ".");
    }
}

HalvanaJSONPluginMarketplaceConfiguration
HalvanaJSONPluginMarketplaceConfiguration::defaultConfiguration(const Platform::DefaultsStore& defaults)
{
    HalvanaJSONPluginMarketplaceConfiguration c;
    c.manifestURL = std::string(HALVANA_MARKETPLACE_HOST) + "/plugins.json";
    c.signatureURL = std::string(HALVANA_MARKETPLACE_HOST) + "/plugins.json.sig";
    // The fallback applies only when the defaults hold no text for the key. A stored key that does
    // not decode to the right size leaves verification unconfigured; the built-in key is not tried
    // after it.
    c.signingPublicKeyBase64 = defaults.stringValue(signingKeySettingKey).value_or(HALVANA_MARKETPLACE_PUBLIC_KEY);
    c.refreshInterval = 21600;
    return c;
}

std::optional<std::string> HalvanaJSONPluginMarketplaceConfiguration::signingPublicKeyData() const
{
    auto bytes = Platform::Crypto::decodeBase64Lenient(signingPublicKeyBase64);
    // A key of the wrong length counts as no key, so load gives none quietly and verifySignature
    // reports a missing key.
    if (!bytes || bytes->size() != Platform::Crypto::ed25519PublicKeySize)
        return std::nullopt;
    return bytes;
}

// Trimming serves the checks only: a version " 1.0 " counts as 3 characters and is kept with its
// spaces, so users of an entry must trim again. Entries that share an identifier are all kept.
std::vector<HalvanaJSONPluginMarketplaceEntry> sanitizedMarketplaceEntries(const std::vector<HalvanaJSONPluginMarketplaceEntry>& entries)
{
    using namespace HalvanaJSONPluginPackageRules;
    std::vector<HalvanaJSONPluginMarketplaceEntry> kept;
    for (const auto& e : entries) {
        if (e.status != HalvanaJSONPluginMarketplaceStatus::available)
            continue;
        if (e.identifier == HalvanaJSONPluginPackageConstants::retiredPluginIdentifier)
            continue;
        if (!isValidPluginIdentifier(e.identifier))
            continue;
        const std::size_t versionLength = characterCount(trimmed(e.version));
        if (versionLength < 1 || versionLength > 40)
            continue;
        if (!isHexDigest(trimmed(e.packageSHA256)))
            continue;
        // The archive digest is optional, but one that is present and malformed drops the entry.
        if (e.archiveSHA256 && !isHexDigest(trimmed(*e.archiveSHA256)))
            continue;
        kept.push_back(e);
    }
    // Sorts by name, then by identifier when the names compare equal. The stable sort keeps
    // entries equal in both in the order the catalogue listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        const int byName = compareCatalogueText(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        return compareCatalogueText(a.identifier, b.identifier) < 0;
    });
    return kept;
}

// Returning normally means the signature is valid; every failure handled here throws. The
// catalogue must be the exact bytes that were signed, so pass the file contents, not re-serialized
// JSON.
void HalvanaJSONPluginMarketplaceCache::verifySignature(const std::string& signature, const std::string& catalogue) const
{
    const auto key = m_configuration.signingPublicKeyData();
    if (!key)
        throw Error(Error::Kind::missingMarketplaceSigningPublicKey);
    switch (Platform::Crypto::verifyEd25519(signature, catalogue, *key)) {
    case Platform::Crypto::SignatureCheck::valid:
        return;
    case Platform::Crypto::SignatureCheck::invalidKey:
    case Platform::Crypto::SignatureCheck::wrongKeyLength:
        // A key can have the right length and still not be a valid Ed25519 key, so this is
        // reported apart from a missing key and from a bad signature.
        throw std::runtime_error("The catalogue signing key is not a valid Ed25519 public key.");
    case Platform::Crypto::SignatureCheck::invalidSignature:
    case Platform::Crypto::SignatureCheck::wrongSignatureLength:
        throw Error(Error::Kind::invalidMarketplaceSignature);
    }
}

// Does not look at the signature; callers run verifySignature on the same bytes first, as load
// does.
HalvanaJSONPluginMarketplaceManifest HalvanaJSONPluginMarketplaceCache::decodeCatalogue(const std::string& catalogue)
{
    std::string reason;
    auto manifest = HalvanaJSONPluginMarketplaceManifest::decode(catalogue, &reason);
    if (!manifest)
        throw std::runtime_error(reason);
    // Only format version 1 is accepted. The check follows the full decode, so a catalogue of
    // another version with a different shape fails with a decoding reason instead.
    if (manifest->version != 1)
        throw Error(Error::Kind::invalidMarketplaceCatalog);
    manifest->plugins = sanitizedMarketplaceEntries(manifest->plugins);
    return *manifest;
}

std::optional<HalvanaJSONPluginMarketplaceManifest> HalvanaJSONPluginMarketplaceCache::load() const
{
    // Tested before any file access, because without a key nothing in the cache could be verified.
    // This and the missing-file exits below return without logging.
    if (!m_configuration.isVerificationConfigured())
        return std::nullopt;
    std::filesystem::path folder;
    try {
        folder = HalvanaJSONPluginFolders::marketplaceCache();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto catalogue = readRegularFile(folder / "plugins-cache.json");
    if (!catalogue)
        return std::nullopt;
    const auto signature = readRegularFile(folder / "plugins-cache.json.sig");
    if (!signature)
        return std::nullopt;
    try {
        // The signature is checked before the JSON parser sees the bytes. An exception from either
        // step is logged and ends in none, so a bad cache looks to the caller like an absent one.
        verifySignature(*signature, *catalogue);
        return decodeCatalogue(*catalogue);
    } catch (const std::exception& error) {
        HalvanaJSONPluginLog::console("[HalvanaJSONPluginMarketplace] ignored invalid cache: " + plainErrorText(error));
        return std::nullopt;
    }
}
