/*
 * Adapts the trust verifier to the interface the extension rows use: it turns a status into a
 * badge, forwards cache and registry requests, and wraps the change signal in a handle whose
 * lifetime is the subscription's.
 */
#include "Halvana_Tessaro/Settings/Window/TessaroVerifierExtensionTrust.h"

#include "Halvana_Tessaro/Extensions/ExtensionTrustVerifier.h"

std::optional<TessaroExtensionTrustBadge> TessaroVerifierExtensionTrust::trustStatus(const std::optional<std::string>& identityID,
                                                                                     const std::string& bundleIdentifier)
{
    // An extension without an identity is kept under its bundle identifier,
    // as an installed extension is.
    const auto status = m_verifier.trustStatus({identityID.value_or(bundleIdentifier), bundleIdentifier});
    // No status yet means no badge, which is different from a badge that says unverified.
    if (!status)
        return std::nullopt;
    return TessaroExtensionTrustBadge{status->isVerified(), status->detailText()};
}

void TessaroVerifierExtensionTrust::clearCaches() { m_verifier.forgetStatuses(); }

void TessaroVerifierExtensionTrust::refreshTrustedRegistry(std::function<void(bool changed)> done)
{
    m_verifier.refreshTrustedRegistry(std::move(done));
}

std::shared_ptr<void> TessaroVerifierExtensionTrust::observeStatuses(std::function<void()> changed)
{
    // The verifier is sender and context, so the connection also ends if the verifier goes first.
    auto connection = QObject::connect(&m_verifier, &ExtensionTrustVerifier::statusesChanged, &m_verifier,
                                       [changed = std::move(changed)] { changed(); });
    // The handle's end is the subscription's end.
    return std::shared_ptr<void>(new int(0), [connection](int* token) {
        // Runs when the last copy of the handle is dropped; the int is only something for it to
        // own.
        QObject::disconnect(connection);
        delete token;
    });
}
