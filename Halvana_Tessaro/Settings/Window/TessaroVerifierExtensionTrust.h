#pragma once

#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"

class ExtensionTrustVerifier;

// The extension rows' trust column over the trust verifier: its statuses as
// badges (none while one is being worked out), its change signal as the
// rows' cue to rebuild. Main thread.
class TessaroVerifierExtensionTrust final : public TessaroExtensionTrustSource {
public:
    explicit TessaroVerifierExtensionTrust(ExtensionTrustVerifier& verifier) : m_verifier(verifier) {}

    std::optional<TessaroExtensionTrustBadge> trustStatus(const std::optional<std::string>& identityID,
                                                          const std::string& bundleIdentifier) override;
    void clearCaches() override;
    void refreshTrustedRegistry(std::function<void(bool changed)> done) override;
    std::shared_ptr<void> observeStatuses(std::function<void()> changed) override;

private:
    ExtensionTrustVerifier& m_verifier;
};
