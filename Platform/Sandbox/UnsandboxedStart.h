#pragma once

#include "Platform/Sandbox/SealedExecutable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace Platform::Sandbox {

// What a start without the sandbox runs and what the user's consent to it
// covers: the executable as a sealed copy, and one digest of the whole
// bundle (every entry's kind, relative name and size, each regular file's
// bytes, each link's target), in which the executable's bytes are those of
// the copy. A changed, added or removed file is another digest, so another
// question.
struct UnsandboxedStart {
    SealedExecutable executable;
    std::string consentSHA256; // lower-case hex
};

// How much of a bundle is read for that digest: a start on the main thread
// stays short, and a bundle past these is not started without the sandbox.
struct BundleDigestLimits {
    std::uint64_t maximumBytes = 256ull * 1024 * 1024;
    std::size_t maximumEntries = 20000;
    int maximumDepth = 64;
};

// `executable` must be a regular file inside `bundle` (both resolved). The
// reason when the bundle cannot be read whole within the limits.
std::variant<UnsandboxedStart, std::string> prepareUnsandboxedStart(const std::filesystem::path& bundle,
                                                                    const std::filesystem::path& executable,
                                                                    BundleDigestLimits limits = {});

} // namespace Platform::Sandbox
