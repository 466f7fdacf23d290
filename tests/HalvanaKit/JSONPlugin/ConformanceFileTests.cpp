// Runs the public JSON parsing conformance files through the validator's entry.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "JSONPluginTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Case = HalvanaJSONPluginValidationError::Case;

fs::path suiteFolder()
{
    // getenv returns null when the variable isn't set, and building a path from null is undefined,
    // so the fallback to "." has to come first. The tests then look below the current directory,
    // which must be the source root.
    const char* source = std::getenv("HALVANA_TEST_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "data" / "JSONTestSuite" / "test_parsing";
}

std::string readFile(const fs::path& path)
{
    // Binary mode keeps each byte as stored. Text mode could change line ends on some platforms,
    // and the suite holds files whose exact bytes matter, such as UTF-16 text.
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty string here, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool topLevelIsContainer(const std::string& bytes)
{
    // Skips the four JSON blanks and judges the first other byte alone: " [1" counts as a
    // container, "42" doesn't. Empty or blank text falls through to false.
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

// The chosen outcome of each implementation-defined file: refused as not
// valid JSON, or parsed (and then refused by the command rules).
enum class Chosen { notValidJSON, parsed };

const std::map<std::string, Chosen>& chosenOutcomes()
{
    // Built once, on the first call. The keys are exact file names, and the test below fails for
    // an "i" file without an entry as well as for an entry without its file.
    static const std::map<std::string, Chosen> outcomes = {
        // Numbers beyond the double range are a parse error of the parser;
        // numbers that only lose precision, or underflow to 0, parse.
        // Ill-formed UTF-8, lone or broken surrogates and UTF-16 text are refused;
        // a UTF-8 byte-order mark before the text is skipped.
        {"i_number_double_huge_neg_exp.json", Chosen::parsed},
        {"i_number_huge_exp.json", Chosen::notValidJSON},
        {"i_number_neg_int_huge_exp.json", Chosen::notValidJSON},
        {"i_number_pos_double_huge_exp.json", Chosen::notValidJSON},
        {"i_number_real_neg_overflow.json", Chosen::notValidJSON},
        {"i_number_real_pos_overflow.json", Chosen::notValidJSON},
        {"i_number_real_underflow.json", Chosen::parsed},
        {"i_number_too_big_neg_int.json", Chosen::parsed},
        {"i_number_too_big_pos_int.json", Chosen::parsed},
        {"i_number_very_big_negative_int.json", Chosen::parsed},
        {"i_object_key_lone_2nd_surrogate.json", Chosen::notValidJSON},
        {"i_string_1st_surrogate_but_2nd_missing.json", Chosen::notValidJSON},
        {"i_string_1st_valid_surrogate_2nd_invalid.json", Chosen::notValidJSON},
        {"i_string_UTF-16LE_with_BOM.json", Chosen::notValidJSON},
        {"i_string_UTF-8_invalid_sequence.json", Chosen::notValidJSON},
        {"i_string_UTF8_surrogate_U+D800.json", Chosen::notValidJSON},
        {"i_string_incomplete_surrogate_and_escape_valid.json", Chosen::notValidJSON},
        {"i_string_incomplete_surrogate_pair.json", Chosen::notValidJSON},
        {"i_string_incomplete_surrogates_escape_valid.json", Chosen::notValidJSON},
        {"i_string_invalid_lonely_surrogate.json", Chosen::notValidJSON},
        {"i_string_invalid_surrogate.json", Chosen::notValidJSON},
        {"i_string_invalid_utf-8.json", Chosen::notValidJSON},
        {"i_string_inverted_surrogates_U+1D11E.json", Chosen::notValidJSON},
        {"i_string_iso_latin_1.json", Chosen::notValidJSON},
        {"i_string_lone_second_surrogate.json", Chosen::notValidJSON},
        {"i_string_lone_utf8_continuation_byte.json", Chosen::notValidJSON},
        {"i_string_not_in_unicode_range.json", Chosen::notValidJSON},
        {"i_string_overlong_sequence_2_bytes.json", Chosen::notValidJSON},
        {"i_string_overlong_sequence_6_bytes.json", Chosen::notValidJSON},
        {"i_string_overlong_sequence_6_bytes_null.json", Chosen::notValidJSON},
        {"i_string_truncated-utf-8.json", Chosen::notValidJSON},
        {"i_string_utf16BE_no_BOM.json", Chosen::notValidJSON},
        {"i_string_utf16LE_no_BOM.json", Chosen::notValidJSON},
        {"i_structure_500_nested_arrays.json", Chosen::parsed},
        {"i_structure_UTF-8_BOM_empty_object.json", Chosen::parsed},
    };
    return outcomes;
}

TEST(HalvanaJSONPluginConformanceFilesTest, EveryFileGetsItsExpectedOutcome)
{
    const fs::path folder = suiteFolder();
    // Must stop the test at once, since iterating over a missing folder would throw.
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // Slots 0, 1 and 2 count the files whose names start with n, y and i.
    std::size_t seen[3] = {0, 0, 0};
    std::size_t implementationDefined = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".json")
            continue;
        const std::string bytes = readFile(entry.path());
        const auto result = HalvanaJSONPluginValidator::decodeCommand(bytes);
        // True for the one error kind that means the text was refused as JSON. A file refused by a
        // later command rule gives false, which the checks below read as "it parsed". The error is
        // read only once the result is known to have failed.
        const bool notValidJSON = !result.ok() && result.error().kind() == Case::invalidJSON;
        switch (name[0]) {
        case 'n':
            ++seen[0];
            EXPECT_TRUE(notValidJSON) << name;
            break;
        case 'y':
            ++seen[1];
            // These files are valid JSON, yet the entry also reports a top-level scalar as not
            // valid JSON. So "42" must give that error, while "[1]" must get past it.
            EXPECT_EQ(notValidJSON, !topLevelIsContainer(bytes)) << name;
            break;
        case 'i': {
            ++seen[2];
            const auto it = chosenOutcomes().find(name);
            if (it == chosenOutcomes().end()) {
                ADD_FAILURE() << "no recorded outcome for " << name;
                // Leaves only the switch, so the check after it still runs for this file.
                break;
            }
            // Counts only files found in the table, so equality with the table's size at the end
            // proves that every recorded file was present.
            ++implementationDefined;
            EXPECT_EQ(notValidJSON, it->second == Chosen::notValidJSON) << name;
            break;
        }
        default:
            break;
        }
        // No conformance file is a valid command.
        EXPECT_FALSE(result.ok()) << name;
    }
    // Without these two checks an empty folder would pass the n and y rules unnoticed.
    EXPECT_GT(seen[0], 0u);
    EXPECT_GT(seen[1], 0u);
    EXPECT_EQ(implementationDefined, chosenOutcomes().size());
}

} // namespace
