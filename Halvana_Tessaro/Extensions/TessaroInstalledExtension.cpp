/*
 * Sorts installed extensions by name, with the bundle identifier deciding between equal names, and
 * turns an extension into one line of text that carries its metadata summary.
 */
#include "Halvana_Tessaro/Extensions/TessaroInstalledExtension.h"

#include <string>

bool installedExtensionPrecedes(const TessaroInstalledExtension& a, const TessaroInstalledExtension& b)
{
    if (const int order = HalvanaExtensionText::compareComposed(a.name(), b.name()); order != 0)
        return order < 0;
    return HalvanaExtensionText::compareComposed(a.bundleIdentifier, b.bundleIdentifier) < 0;
}

std::string metadataSummary(const HalvanaExtensionMetadata& m)
{
    std::string summary;
    bool first = true;
    // An absent field keeps its place, so the loop adds five separators in every case.
    for (const auto* field : {&m.displayName, &m.description, &m.developerName, &m.websiteURL, &m.supportURL,
                              &m.minimumHalvanaKitVersion}) {
        if (!first)
            summary += "|";
        first = false;
        summary += field->value_or("");
    }
    return summary;
}

std::string extensionSignatureEntry(const TessaroInstalledExtension& e)
{
    // bundlePath and identifier are left out, so a change in those fields alone does not alter
    // this text.
    return std::to_string(e.identityHash) + "|" + e.bundleIdentifier + "|" + e.name() + "|" +
           (e.supportsSettings ? "true" : "false") + "|" + e.iconSourcePath.value_or("") + "|" + metadataSummary(e.metadata);
}
