// The settings window's tables and texts: navigation, display titles, the
// slider's value text, the plug-in rows' run states and client lines, the
// manifest settings' descriptions and tints, and the permission texts.
#include "Halvana_Tessaro/Log/Logi.h"
#include "Halvana_Tessaro/Settings/Window/TessaroSettingsValues.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "tests/support/SymbolNamesInSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::string_literals;

// Pins the lookup and formatting functions behind the settings window by feeding them literal
// inputs and comparing exact texts, symbols and colours. Several tests walk a local table of
// cases, some with a trace that names the failing row. The functions are called directly, without
// a window or a view model, so a changed wording or fallback fails here first. The last test works
// the other way round: it gathers symbol names from the page sources and from these same lookups,
// then asks the symbol catalog for each one. The locale test changes process-wide state and puts
// it back.
TEST(SettingsNavigation, GroupsEntriesColoursAndSymbols)
{
    // Compared as a whole list, so a section that is moved, added or dropped fails here.
    EXPECT_EQ(tessaroSettingsSectionOrder(), (QStringList{"General", "Halvana", "About"}));
    struct Row {
        const char* group;
        const char* entry;
        const char* symbol;
        QColor color;
    };
    // The rows stand in sidebar order, because the loop below pairs them with the entries by
    // index. Two of the four share the Halvana group, which is why there are three headers.
    const Row expected[] = {
        {"General", "General", "gear", TessaroSettingsColor::gray()},
        {"Halvana", "Music", "music.note", TessaroSettingsColor::pink()},
        {"Halvana", "Extensions", "puzzlepiece.fill", QColor::fromRgbF(0.22f, 0.72f, 1.0f)},
        {"About", "About", "info.circle.fill", TessaroSettingsColor::gray()},
    };
    const auto entries = tessaroSettingsSidebarEntries();
    // Ends the test on a different count: the loop runs over the sidebar's size and would read
    // past this array if an entry were added.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].entry);
        EXPECT_EQ(entries[i].group, QLatin1String(expected[i].group));
        EXPECT_EQ(entries[i].name, QLatin1String(expected[i].entry));
        EXPECT_EQ(tessaroSettingsSectionIcon(expected[i].entry), QLatin1String(expected[i].symbol));
        EXPECT_EQ(tessaroSettingsSectionColor(expected[i].entry), expected[i].color);
    }
    // Group names are headers, not entries.
    EXPECT_EQ(tessaroSettingsSectionColor("Halvana"), TessaroSettingsColor::blue());
    // A group header gets the same gear as General. The colour lookup is what tells the two apart,
    // blue against gray.
    EXPECT_EQ(tessaroSettingsSectionIcon("Halvana"), "gear");
}

TEST(SettingsGeneralPage, TargetDisplayTitles)
{
    struct Case {
        TessaroScreenDescriptor screen;
        const char* title;
    };
    // The title joins the name, the kind of connection and, where there is one, the notch with " -
    // ". The four rows cover each pairing of the two flags, and the id in the first field does not
    // reach the title.
    const Case cases[] = {
        {{"1", "Built-in Retina", true, true}, "Built-in Retina - Built-in - Notch"},
        {{"2", "DELL U2720Q", false, false}, "DELL U2720Q - External"},
        {{"3", "Panel", true, false}, "Panel - Built-in"},
        {{"4", "Odd", false, true}, "Odd - External - Notch"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessaroTargetDisplayTitle(c.screen), QString::fromUtf8(c.title));
}

TEST(SettingSliderCell, ValueText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // The shown number is the value minus the offset: 300 with an offset of 273.15 is 26.85,
        // which reads "26.9" at one decimal.
        double value, offset, step;
        // Without a count the decimals come from the step: 0.05 gives two, 0.5 gives one and 15
        // gives none.
        std::optional<int> decimals;
        const char* text;
    };
    // The later rows hold the edges. A step that is zero, negative or NaN has no usable digit
    // count and falls back to whole numbers, so 3.7 reads "4". A step of 1e-9 would ask for nine
    // decimals but is held at six. A value of -0.2 rounds to zero and has to lose its sign as
    // well.
    const Case cases[] = {
        {7.6, 0, 1, 0, "8"},
        {0.3, 0, 0.05, std::nullopt, "0.30"},
        {0.25, 0, 0.25, std::nullopt, "0.25"}, // the step's own two digits, not one
        {0.75, 0, 0.25, std::nullopt, "0.75"},
        {0.5, 0, 0.5, std::nullopt, "0.5"},
        {0.1, 0, 0.1, std::nullopt, "0.1"},
        {0.002, 0, 0.001, std::nullopt, "0.002"},
        {300, 273.15, 1, 1, "26.9"},
        {42.4, 0, 1, std::nullopt, "42"},
        {90, 0, 15, std::nullopt, "90"},
        {3.7, 0, 0, std::nullopt, "4"},    // no logarithm of zero
        {3.7, 0, -2, std::nullopt, "4"},
        {3.7, 0, nan, std::nullopt, "4"},
        {-0.2, 0, 1, std::nullopt, "0"},   // never "-0"
        {1e-9, 0, 1e-9, std::nullopt, "0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(settingSliderValueText(c.value, c.offset, c.step, c.decimals), QLatin1String(c.text));
    }
    EXPECT_EQ(settingSliderPillText(12, 0, 1, std::nullopt, "%1 sec"), "12 %1 sec"); // suffix taken literally
    // The separating space stays even when the suffix is empty.
    EXPECT_EQ(settingSliderPillText(12, 0, 1, std::nullopt, ""), "12 ");
}

TEST(SettingSliderCell, ValueTextIgnoresTheLocale)
{
    // A null locale name asks for the current setting without changing it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    // A null result means the locale is not installed and nothing was changed, so skipping here
    // leaves nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE locale here";
    // German numbers use a decimal comma, so a formatter that follows the C locale would give
    // "0,25" here.
    EXPECT_EQ(settingSliderValueText(0.25, 0, 0.25, std::nullopt), "0.25");
    // The numeric locale belongs to the whole process and would otherwise carry over into the
    // tests that run after this one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SettingsMenuCell, TileSymbol)
{
    // With the flag set, the choice runs from the first symbol to the second, then to the table
    // looked up by option text, and ends at the question mark. The table lookup is case-sensitive,
    // so "queue" misses the entry that "Queue" finds.
    EXPECT_EQ(settingsMenuTileSymbol(true, std::nullopt, std::nullopt, "Queue"), "list.triangle");
    EXPECT_EQ(settingsMenuTileSymbol(true, std::nullopt, std::nullopt, "queue"), "questionmark.circle");
    EXPECT_EQ(settingsMenuTileSymbol(true, QString("star"), QString("gear"), "Queue"), "star");
    EXPECT_EQ(settingsMenuTileSymbol(true, std::nullopt, QString("gear"), "Queue"), "gear");
    // With the flag clear, both the first symbol and the option table are passed over. "Queue"
    // therefore ends at the question mark, although the table knows it.
    EXPECT_EQ(settingsMenuTileSymbol(false, QString("star"), std::nullopt, "Queue"), "questionmark.circle");
    EXPECT_EQ(settingsMenuTileSymbol(false, std::nullopt, QString("gear"), "Queue"), "gear");
}

TEST(JSONPluginRuntimeStatusView, EachStateHasItsTitleSymbolColourAndTooltip)
{
    using S = HalvanaJSONPluginRuntimeStatus;
    struct Case {
        S status;
        const char* title;
        const char* symbol;
        QColor color;
        // Built at run time, unlike the literal fields, because the crash text contains the path
        // of the log file.
        std::string tooltip;
    };
    // The true in crashed(11, true) makes 11 a signal number, hence SIGSEGV in the tooltip. A
    // blocked reason comes back character for character, markup included. Stopped expects an
    // invalid QColor, which stands for no tint.
    const Case cases[] = {
        {S::running(4242), "Running", "bolt.horizontal.circle.fill", TessaroSettingsColor::green(), "Running with pid 4242"},
        {S::crashed(11, true), "Crashed", "exclamationmark.triangle.fill", TessaroSettingsColor::orange(),
         "Plugin stopped by signal SIGSEGV (segmentation fault). Its start and end are in the log, " +
             Logi::standardFileURL().string() + "; what it prints goes to the terminal Halvana Tessaro was started from."},
        {S::blocked("<img src=http://127.0.0.1:1/x> escapes"), "Blocked", "lock.slash.fill", TessaroSettingsColor::red(),
         "<img src=http://127.0.0.1:1/x> escapes"},
        {S::stopped(), "Stopped", "circle", QColor(), "Plugin is not running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto p = jsonPluginRuntimeStatusPresentation(c.status);
        EXPECT_EQ(p.title, QLatin1String(c.title));
        EXPECT_EQ(p.symbol, QLatin1String(c.symbol));
        EXPECT_EQ(p.color, c.color);
        EXPECT_EQ(p.tooltip.toStdString(), c.tooltip);
    }
}

TEST(JSONPluginSettingsElement, KnownClientLines)
{
    // The stable ID is the same for each client, so the lines below differ through the team and
    // the path alone.
    auto client = [](std::optional<std::string> team, std::optional<std::string> path) {
        HalvanaJSONPluginKnownClient c;
        c.stableID = "pid.42";
        c.teamIdentifier = std::move(team);
        c.executablePath = std::move(path);
        return c;
    };
    EXPECT_EQ(jsonPluginKnownClientIdentityLine(client(std::nullopt, std::nullopt)), "pid.42");
    // The team identifier wins over the path. Without a team the path's last component is used,
    // and without that the stable ID.
    EXPECT_EQ(jsonPluginKnownClientIdentityLine(client("ABCDE12345", "/opt/tool/bin/agent")), "Team ID ABCDE12345");
    EXPECT_EQ(jsonPluginKnownClientIdentityLine(client(std::nullopt, "/opt/tool/bin/agent")), "agent");
    // The root path has no last component to show, so the line falls back to the stable ID instead
    // of coming out empty.
    EXPECT_EQ(jsonPluginKnownClientIdentityLine(client(std::nullopt, "/")), "pid.42");
    // No active items gives an empty text, not "0 active".
    EXPECT_EQ(jsonPluginActiveCountLine(0), "");
    EXPECT_EQ(jsonPluginActiveCountLine(1), "1 active");
    EXPECT_EQ(jsonPluginActiveCountLine(2), "2 active");
}

TEST(TessaroPluginLimitElement, Message)
{
    // The name is trimmed before it goes into the sentence. A name of nothing but whitespace then
    // counts as missing and gives the same text as nullopt.
    EXPECT_EQ(tessaroPluginLimitMessage(" Sample Clock\n"),
              "One plugin slot is in use by Sample Clock. Uninstall it before installing another plugin.");
    EXPECT_EQ(tessaroPluginLimitMessage(" \t\n"), "One plugin slot is in use. Uninstall it before installing another plugin.");
    EXPECT_EQ(tessaroPluginLimitMessage(std::nullopt), "One plugin slot is in use. Uninstall it before installing another plugin.");
}

TEST(PluginsSection, VisibleClientsAreConnectedOthersInOrder)
{
    auto item = [](std::string id, std::string name, bool connected) {
        HalvanaJSONPluginSettingsItem i;
        i.knownClient.stableID = std::move(id);
        i.knownClient.displayName = std::move(name);
        i.isConnected = connected;
        return i;
    };
    // The input is deliberately out of order. The result sorts by display name and settles equal
    // names by stable ID, so the two clients called Tool come out as TEAM.a and then TEAM.z,
    // although they went in the other way round.
    const auto visible = tessaroVisibleJSONPluginClients({
        item("plugin.com.example.sample", "Sample", true), // the installed plug-in has its own table
        item("pid.42", "Agent", false),                   // known, not connected
        item("TEAM.b", "Zed", true),
        item("TEAM.z", "Tool", true),
        item("TEAM.a", "Tool", true),
        item("TEAM.e", "\xC3\x89" "clair", true), // "É" after "Z" by code point
    });
    std::vector<std::string> ids;
    for (const auto& v : visible)
        ids.push_back(v.knownClient.stableID);
    EXPECT_EQ(ids, (std::vector<std::string>{"TEAM.a", "TEAM.z", "TEAM.b", "TEAM.e"}));
}

TEST(PluginCustomSettings, DescriptionTintSymbolAndAddress)
{
    // Dots and spaces are cut from the end, so " . . " leaves nothing and becomes nullopt. The dot
    // inside "v1.2 ready" stays, because the cutting stops at the first other character from the
    // end.
    const std::pair<std::optional<std::string>, std::optional<QString>> descriptions[] = {
        {"Hello..", QString("Hello")}, {"Hi. ", QString("Hi")}, {" . . ", std::nullopt},
        {"v1.2 ready", QString("v1.2 ready")}, {std::nullopt, std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [in, out] : descriptions)
        EXPECT_EQ(pluginSettingDescription(in), out);

    // Upper and lower case count as equal for tint names. An unknown or missing name gives cyan.
    EXPECT_EQ(pluginSettingTint("Purple"), TessaroSettingsColor::purple());
    EXPECT_EQ(pluginSettingTint(" purple"), TessaroSettingsColor::cyan()); // not trimmed
    EXPECT_EQ(pluginSettingTint("mauve"), TessaroSettingsColor::cyan());
    EXPECT_EQ(pluginSettingTint(std::nullopt), TessaroSettingsColor::cyan());

    // One definition is changed step by step through the checks below, so each result depends on
    // the assignments above it.
    HalvanaJSONPluginSettingDefinition s;
    s.type = HalvanaJSONPluginSettingType::toggle;
    EXPECT_EQ(pluginSettingSymbol(s), QString("switch.2"));
    s.systemImage = "  star.fill \n";
    // An image named by the manifest is trimmed and replaces the default of the setting's type.
    EXPECT_EQ(pluginSettingSymbol(s), QString("star.fill"));
    s.type = HalvanaJSONPluginSettingType::slider;
    // A slider has no symbol, even though systemImage still holds the star from the step before.
    EXPECT_EQ(pluginSettingSymbol(s), std::nullopt);
    s.type = HalvanaJSONPluginSettingType::button;
    s.systemImage = " ";
    // A blank image name counts as none, so the button gets its own default.
    EXPECT_EQ(pluginSettingSymbol(s), QString("arrow.up.forward.app"));

    // Read back from a user-writable store: only web addresses open.
    EXPECT_TRUE(pluginSettingURLIsOpenable("https://example.com/help"));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(pluginSettingURLIsOpenable("HTTP://example.com"));
    EXPECT_FALSE(pluginSettingURLIsOpenable("file:///etc/passwd"));
    EXPECT_FALSE(pluginSettingURLIsOpenable("javascript:alert(1)"));
    EXPECT_FALSE(pluginSettingURLIsOpenable("x-apple.systempreferences:com.apple"));
    EXPECT_FALSE(pluginSettingURLIsOpenable(""));
    EXPECT_FALSE(pluginSettingURLIsOpenable(std::nullopt));
}

TEST(PluginCustomSettings, StoredValuesReadAsNumbersAndTexts)
{
    using V = HalvanaJSONPluginSettingValue;
    EXPECT_EQ(pluginSettingNumber(V::boolean(true)), 1.0);
    EXPECT_EQ(pluginSettingNumber(V::number(2.5)), 2.5);
    EXPECT_EQ(pluginSettingNumber(V::string("12.5")), 12.5);
    // The whole text has to be a number. A numeric start followed by a unit is refused, not cut
    // down to 12.5.
    EXPECT_EQ(pluginSettingNumber(V::string("12.5 sec")), std::nullopt);
    EXPECT_EQ(pluginSettingNumber(V::string("")), std::nullopt);
    EXPECT_EQ(pluginSettingText(V::boolean(false)), "false");
    // A whole number keeps one decimal as text, so 2 reads "2.0".
    EXPECT_EQ(pluginSettingText(V::number(2)), "2.0");
    EXPECT_EQ(pluginSettingText(V::number(0.25)), "0.25");
    EXPECT_EQ(pluginSettingText(V::string("Hi")), "Hi");
}

TEST(PluginPermissionsSection, StatusTextNeverPresentsAGrant)
{
    using St = HalvanaJSONPluginPermissionStatus;
    struct Case {
        std::optional<bool> decision;
        St status;
        const char* text;
    };
    // The stored decision is looked at first. Without one, or with a refusal, the system's status
    // makes no difference to the text; with true, the status picks among three wordings.
    const Case cases[] = {
        {std::nullopt, St::granted, "Not requested yet"},
        {std::nullopt, St::denied, "Not requested yet"},
        {false, St::granted, "Not allowed"},
        {false, St::notDetermined, "Not allowed"},
        {true, St::granted, "Marked as allowed; requests are still refused"},
        {true, St::denied, "Marked as allowed, but Halvana has no access in the system settings"},
        {true, St::notDetermined, "Marked as allowed, waiting for the system's approval"},
    };
    for (const auto& c : cases) {
        const QString text = pluginPermissionStatusText(c.decision, c.status);
        EXPECT_EQ(text, QLatin1String(c.text));
        // Guards the wording apart from the table: if someone edited a row and the function
        // together to a bare "Allowed", this would still fail.
        EXPECT_NE(text, "Allowed");
    }
    EXPECT_EQ(pluginPermissionPresentation(HalvanaJSONPluginPermission::camera).title, "Camera");
    EXPECT_EQ(pluginPermissionPresentation(HalvanaJSONPluginPermission::bluetooth).symbol, "dot.radiowaves.left.and.right");
}

TEST(SettingsSymbols, EverySymbolThePagesDrawResolves)
{
    // What the pages' QML and view models name, read from their sources ...
    QStringList names = HalvanaTest::symbolNamesInSources(
        QStringLiteral("Halvana_Tessaro/Settings"), {QStringLiteral("*.qml"), QStringLiteral("*.cpp")},
        {QStringLiteral("TessaroSettingsSymbols.white"), QStringLiteral("TessaroSettingsSymbols.tinted"),
         QStringLiteral("symbolUrl"), QStringLiteral("symbol")},
        {QStringLiteral("symbolName")});
    // An empty scan would let the final loop pass without checking anything. These three names
    // prove that the sources were found and parsed.
    ASSERT_TRUE(names.contains("trash") && names.contains("sparkles") && names.contains("exclamationmark.triangle"))
        << "the sources were not read: " << names.join(' ').toStdString();
    // ... and what the view models choose by case.
    for (const auto& entry : tessaroSettingsSidebarEntries())
        names << entry.symbol << tessaroSettingsSectionIcon(entry.name);
    // An unknown entry leads to the fallback icon, which has to resolve like the named ones.
    names << tessaroSettingsSectionIcon("no such entry");
    using Kind = HalvanaJSONPluginRuntimeStatus;
    for (const auto& status : {Kind::running(1), Kind::crashed(1), Kind::blocked("x"), Kind::stopped()})
        names << jsonPluginRuntimeStatusPresentation(status).symbol;
    for (const auto permission : allCases<HalvanaJSONPluginPermission>())
        names << pluginPermissionPresentation(permission).symbol;
    // The slider is left out because it has no symbol. It would add an empty name to the list.
    for (const auto type : {HalvanaJSONPluginSettingType::toggle, HalvanaJSONPluginSettingType::select,
                            HalvanaJSONPluginSettingType::button}) {
        HalvanaJSONPluginSettingDefinition setting;
        setting.type = type;
        names << pluginSettingSymbol(setting).value_or(QString());
    }
    for (const auto& [option, symbol] : settingsMenuFallbackSymbols())
        names << symbol;
    // Adds the symbol used for options missing from the table, which the loop above does not
    // reach.
    names << settingsMenuFallbackSymbol("no such option");
    // EXPECT lets the loop run on, so one run lists each missing symbol.
    for (const QString& name : names)
        EXPECT_TRUE(Platform::SymbolCatalog::contains(name)) << name.toStdString();
}

} // namespace
