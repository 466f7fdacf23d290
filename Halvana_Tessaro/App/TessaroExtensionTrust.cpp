/*
 * Builds the chain that judges extensions' trust, each link referring to the one before: a
 * registry set up from the settings, a verifier that asks it, and the source the settings rows
 * read. The constructor does all the wiring; what the verifier hands to its background function
 * runs later on a queue owned here.
 */
#include "Halvana_Tessaro/App/TessaroExtensionTrust.h"

#include "Halvana_Tessaro/Extensions/ExtensionTrustVerifier.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionMetadataResolver.h"
#include "Halvana_Tessaro/Extensions/TrustedExtensionRegistry.h"
#include "Halvana_Tessaro/Settings/Window/TessaroVerifierExtensionTrust.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/SerialQueue.h"

TessaroExtensionTrust::TessaroExtensionTrust(Platform::DefaultsStore& settings, Platform::Scheduler& scheduler)
{
    TrustedExtensionRegistry::Services registry;
    registry.configuration = TrustedExtensionRegistryConfiguration::standard(settings);
    registry.builtIn = TrustedExtensionRegistryConfiguration::builtInTrustedExtensions(settings);
    registry.fetcher = std::make_shared<QtTrustedExtensionRegistryFetcher>();
    m_registry = std::make_unique<TrustedExtensionRegistry>(std::move(registry), settings, scheduler);

    ExtensionTrustVerifier::Services verifier;
    verifier.roots = [] { return TessaroExtensionMetadataResolver::extensionRoots(); };
    verifier.reader = std::make_shared<ExtensionSealSignatureReader>();
    // The thread starts with the first check: without extensions there is none.
    verifier.background = [this](std::function<void()> work) {
        // No lock guards this test, so work must be handed over on one thread; later calls reuse
        // the same queue.
        if (!m_queue)
            m_queue = std::make_unique<Platform::SerialQueue>("ExtensionTrust.verify");
        m_queue->async(std::move(work));
    };
    m_verifier = std::make_unique<ExtensionTrustVerifier>(*m_registry, scheduler, std::move(verifier));
    m_source = std::make_unique<TessaroVerifierExtensionTrust>(*m_verifier);
}

// Defaulted here because deleting the members needs their full types, which the header only
// forward-declares.
TessaroExtensionTrust::~TessaroExtensionTrust() = default;
