// The one rule for the names packages and bundles give themselves.
#include "Platform/DisplayNames/DisplayNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Platform::DisplayNames;

// A failing row is reported under its own name and the later rows still run, because EXPECT does
// not end the test.
TEST(DisplayNames, WhatANameMayHold)
{
    // Spaces around a name do not refuse it, while a tab between its letters does. The length
    // limit lies between 80 and 81; both of those rows are ASCII, so there a byte and a character
    // are the same thing.
    const struct {
        const char* name;
        // A std::string, unlike the name beside it, since two rows build their text from a count
        // and a letter.
        std::string text;
        bool acceptable;
    } rows[] = {
        {"a plain name", "Weather", true},
        {"padded", "  Weather  ", true},
        {"accents and CJK", "Météo 天気", true},
        {"an emoji", "Weather \xF0\x9F\x8C\xA4", true},
        {"80 characters", std::string(80, 'a'), true},
        {"81 characters", std::string(81, 'a'), false},
        {"empty", "", false},
        {"blank", " \t ", false},
        {"line separator U+2028", "Probe\u2028Verified by Halvana Tessaro", false},
        {"paragraph separator U+2029", "Probe\u2029Verified", false},
        {"newline", "Weather\nVerified", false},
        {"next line U+0085 (Cc)", "Weather\u0085Verified", false},
        {"tab inside", "Wea\tther", false},
        {"right-to-left override U+202E (Cf)", "Weather\u202Egnp.exe", false},
        {"zero-width space U+200B (Cf)", "Wea\u200Bther", false},
        {"zero-width joiner U+200D (Cf)", "Wea\u200Dther", false},
        {"soft hyphen U+00AD (Cf)", "Wea\u00ADther", false},
        {"byte-order mark U+FEFF (Cf)", "\uFEFFWeather", false},
        {"tag character U+E0041 (Cf)", "Weather\U000E0041", false},
        {"malformed UTF-8", "Wea\xFFther", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(isAcceptableName(row.text), row.acceptable) << row.name;
}

// Two grounds make a name deceptive here: letters of different scripts mixed within one word, or
// the application's own name found somewhere in the text.
TEST(DisplayNames, NamesThatCouldPassForAnotherAreShownWithTheirIdentifier)
{
    // Scripts are judged word by word, so Latin beside a Cyrillic word passes, and Han with kana
    // in one word passes too. The application's name is found despite changed case, a doubled or
    // absent space, or the digit 1 standing for l; its second word alone is not enough.
    const struct {
        const char* name;
        const char* text;
        bool deceptive;
    } rows[] = {
        {"a plain name", "Weather", false},
        {"two scripts in two words", "Weather Погода", false},
        {"Japanese: Han and kana in one word", "天気予報アプリ", false},
        {"accented Latin", "Météo", false},
        {"digits and Latin", "Clock24", false},
        {"Cyrillic e inside a Latin word", "W\u0435ather", true},
        {"Greek Eta for H", "\u0397alvana Tessaro", true},
        {"the application's name", "Halvana Tessaro", true},
        {"inside a longer name", "Verified by Halvana Tessaro", true},
        {"another case and spacing", "HALVANA  tessaro helper", true},
        {"without the space", "HalvanaTessaro", true},
        {"digit one for l", "Ha1vana Tessaro", true},
        {"part of the name only", "Tessaro Clock", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isDeceptiveName(row.text), row.deceptive) << row.name;
        const std::string shown = shownName(row.text, "com.example.probe");
        // Checked in both directions: a deceptive name must carry the identifier in brackets, and
        // a harmless one must not.
        EXPECT_EQ(shown.find("(com.example.probe)") != std::string::npos, row.deceptive) << row.name << ": " << shown;
    }
    // A harmless name is shown without its outer spaces and with nothing added.
    EXPECT_EQ(shownName("  Weather ", "com.example.probe"), "Weather");
}

} // namespace
