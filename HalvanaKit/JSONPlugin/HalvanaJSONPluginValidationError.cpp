/*
 * Builds the validation errors and turns each one into the sentence sent back to the plug-in. The
 * factories share one private constructor that takes a number and two strings, and the case
 * decides what those slots mean, so a factory and its branch in errorDescription must agree on
 * them. Slots that a case does not use are passed as 0 or empty, because the defaulted equality
 * compares them too.
 */
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidationError.h"

using E = HalvanaJSONPluginValidationError;

E E::messageTooLarge(std::int64_t byteCount) { return E(Case::messageTooLarge, byteCount, {}, {}); }
E E::unknownField(std::string field, std::string path) { return E(Case::unknownField, 0, std::move(field), std::move(path)); }
E E::missingField(std::string field, std::string path) { return E(Case::missingField, 0, std::move(field), std::move(path)); }
E E::invalidField(std::string field, std::string path) { return E(Case::invalidField, 0, std::move(field), std::move(path)); }
E E::unsupportedSchemaVersion(std::int64_t version) { return E(Case::unsupportedSchemaVersion, version, {}, {}); }
E E::unsupportedComponent(std::string text) { return E(Case::unsupportedComponent, 0, std::move(text), {}); }
E E::unsupportedCommand(std::string text) { return E(Case::unsupportedCommand, 0, std::move(text), {}); }
E E::unknownComponentID(std::string componentID) { return E(Case::unknownComponentID, 0, std::move(componentID), {}); }
E E::componentTypeMismatch(std::string id, std::string expected)
{
    // The expected type sits in the second slot, where the field errors keep their path, so path()
    // on this error returns the type's text.
    return E(Case::componentTypeMismatch, 0, std::move(id), std::move(expected));
}
E E::invalidJSON() { return E(Case::invalidJSON, 0, {}, {}); }
E E::expectedObject() { return E(Case::expectedObject, 0, {}, {}); }
E E::lakeTooComplex() { return E(Case::lakeTooComplex, 0, {}, {}); }

std::string E::errorDescription() const
{
    switch (m_case) {
    case Case::messageTooLarge:
        return "JSON plugin message is too large: " + std::to_string(m_number) + " bytes.";
    // For example, unknownField("colour", "$.surfaces") reads: Unknown field 'colour' at
    // $.surfaces.
    case Case::unknownField:
        return "Unknown field '" + m_first + "' at " + m_second + ".";
    case Case::missingField:
        return "Missing field '" + m_first + "' at " + m_second + ".";
    case Case::invalidField:
        return "Invalid field '" + m_first + "' at " + m_second + ".";
    case Case::unsupportedSchemaVersion:
        return "Unsupported schemaVersion " + std::to_string(m_number) + ".";
    case Case::unsupportedComponent:
        return "Unsupported component type '" + m_first + "'.";
    case Case::unsupportedCommand:
        return "Unsupported command type '" + m_first + "'.";
    case Case::unknownComponentID:
        return "No lake component has id '" + m_first + "'.";
    case Case::componentTypeMismatch:
        return "Component '" + m_first + "' must stay a " + m_second + "; send a full lake to change its type.";
    case Case::invalidJSON:
        return "JSON plugin message is not valid JSON.";
    case Case::expectedObject:
        return "JSON plugin message must be a JSON object.";
    case Case::lakeTooComplex:
        return "The patched lake is too deep or has too many components.";
    }
    // Each of the twelve cases returns above; this only gives the function a value for an m_case
    // outside the enumerators.
    return {};
}
