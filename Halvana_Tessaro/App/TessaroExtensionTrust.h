#pragma once

#include <memory>

namespace Platform {
class DefaultsStore;
class Scheduler;
class SerialQueue;
} // namespace Platform

class TrustedExtensionRegistry;
class ExtensionTrustVerifier;
class TessaroExtensionTrustSource;

// The trusted registry, the verifier over it and the settings rows' view of
// the verifier, made once by start-up and owned together. Main thread.
class TessaroExtensionTrust {
public:
    // `scheduler`: the main thread's, for the registry's and verifier's timers.
    TessaroExtensionTrust(Platform::DefaultsStore& settings, Platform::Scheduler& scheduler);
    ~TessaroExtensionTrust();

    ExtensionTrustVerifier& verifier() { return *m_verifier; }
    TessaroExtensionTrustSource& source() { return *m_source; }

private:
    // Declared first: it finishes the work in flight after the verifier is gone.
    std::unique_ptr<Platform::SerialQueue> m_queue;
    std::unique_ptr<TrustedExtensionRegistry> m_registry;
    std::unique_ptr<ExtensionTrustVerifier> m_verifier;
    std::unique_ptr<TessaroExtensionTrustSource> m_source;
};
