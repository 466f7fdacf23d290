#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the "Verified" column shows for one extension.
struct TessaroExtensionTrustBadge {
    bool isVerified = false;
    std::string detailText; // the tooltip, e.g. "Verified extension signed by Team ID ..."

    bool operator==(const TessaroExtensionTrustBadge&) const = default;
};

// The seam the extension rows read signature statuses through. The
// verifier plugs in here; until it does, the default reports nothing and
// the column stays empty. Main thread only.
class TessaroExtensionTrustSource {
public:
    virtual ~TessaroExtensionTrustSource() = default;

    // The status of one extension (from a cache, else verified and cached);
    // none: nothing to show.
    virtual std::optional<TessaroExtensionTrustBadge> trustStatus(const std::optional<std::string>& identityID,
                                                                  const std::string& bundleIdentifier) = 0;
    // The approved set changed: verify every status afresh.
    virtual void clearCaches() = 0;
    // Refreshes the trusted registry when its interval has passed; `done`
    // runs on the main thread with whether the registry changed.
    virtual void refreshTrustedRegistry(std::function<void(bool changed)> done) = 0;
    // Statuses arrive later than they are asked for: `changed` runs on the
    // main thread whenever one reported before may read differently, until
    // the returned handle is dropped. The default never calls it.
    virtual std::shared_ptr<void> observeStatuses(std::function<void()> changed)
    {
        (void)changed;
        return nullptr;
    }
};

// Reports nothing, caches nothing, refreshes nothing: the column stays empty.
class TessaroNoExtensionTrust final : public TessaroExtensionTrustSource {
public:
    std::optional<TessaroExtensionTrustBadge> trustStatus(const std::optional<std::string>&, const std::string&) override
    {
        return std::nullopt;
    }
    void clearCaches() override {}
    void refreshTrustedRegistry(std::function<void(bool)> done) override;
};
