#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include <cstdint>
#include <string>
#include <utility>

// The one error of the strict validator and of lake patching. Field errors
// carry the field name and the JSON path ("$", ".key", "[index]") of the
// object that holds the field.
class HALVANAKIT_EXPORT HalvanaJSONPluginValidationError {
public:
    enum class Case {
        messageTooLarge,
        unknownField,
        missingField,
        invalidField,
        unsupportedSchemaVersion,
        unsupportedComponent,
        unsupportedCommand,
        unknownComponentID,
        componentTypeMismatch,
        invalidJSON,
        expectedObject,
        lakeTooComplex,
    };

    static HalvanaJSONPluginValidationError messageTooLarge(std::int64_t byteCount);
    static HalvanaJSONPluginValidationError unknownField(std::string field, std::string path);
    static HalvanaJSONPluginValidationError missingField(std::string field, std::string path);
    static HalvanaJSONPluginValidationError invalidField(std::string field, std::string path);
    static HalvanaJSONPluginValidationError unsupportedSchemaVersion(std::int64_t version);
    static HalvanaJSONPluginValidationError unsupportedComponent(std::string text);
    static HalvanaJSONPluginValidationError unsupportedCommand(std::string text);
    static HalvanaJSONPluginValidationError unknownComponentID(std::string componentID);
    static HalvanaJSONPluginValidationError componentTypeMismatch(std::string id, std::string expected);
    static HalvanaJSONPluginValidationError invalidJSON();
    static HalvanaJSONPluginValidationError expectedObject();
    static HalvanaJSONPluginValidationError lakeTooComplex();

    Case kind() const { return m_case; }

    // Payloads; each is empty (or 0) for cases that do not carry it.
    std::int64_t byteCount() const { return m_case == Case::messageTooLarge ? m_number : 0; }
    std::int64_t version() const { return m_case == Case::unsupportedSchemaVersion ? m_number : 0; }
    // The field name of the three field errors.
    const std::string& field() const { return m_first; }
    // The JSON path of the three field errors.
    const std::string& path() const { return m_second; }
    // The text of unsupportedComponent and unsupportedCommand.
    const std::string& text() const { return m_first; }
    // The ID of unknownComponentID and componentTypeMismatch.
    const std::string& componentID() const { return m_first; }
    const std::string& id() const { return m_first; }
    // The expected type's raw text of componentTypeMismatch.
    const std::string& expected() const { return m_second; }

    // The fixed English text sent back to the plug-in.
    std::string errorDescription() const;

    bool operator==(const HalvanaJSONPluginValidationError&) const = default;

private:
    HalvanaJSONPluginValidationError(Case c, std::int64_t number, std::string first, std::string second)
        : m_case(c), m_number(number), m_first(std::move(first)), m_second(std::move(second))
    {
    }

    Case m_case;
    std::int64_t m_number = 0;
    std::string m_first;
    std::string m_second;
};
