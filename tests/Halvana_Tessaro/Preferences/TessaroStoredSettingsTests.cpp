// The table of stored choices, and the preferences object made from it.
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

// Two choices under one key would overwrite each other in the file.
TEST(TessaroStoredSettings, EveryStoredChoiceHasAKeyOfItsOwnAndAnOwner)
{
    std::set<std::string_view> seen;
    for (std::string_view key : TessaroStoredSettings::keys) {
        EXPECT_FALSE(key.empty());
        EXPECT_TRUE(seen.insert(key).second) << key;
    }
#define TESSARO_EXPECT_OWNER(name, ...) EXPECT_STRNE(TessaroStoredSettings::name.owner, "") << #name;
    TESSARO_NOTCH_PREFERENCES(TESSARO_EXPECT_OWNER)
    TESSARO_OWNED_SETTINGS(TESSARO_EXPECT_OWNER)
#undef TESSARO_EXPECT_OWNER
}

// The keys users' defaults files hold, written out: a key changed in the
// table would lose what was stored under it.
TEST(TessaroStoredSettings, TheKeysAreTheOnesTheDefaultsFilesHold)
{
    const std::map<std::string_view, std::string_view> held = {
        {"glassStyle", "HalvanaTessaro.notchGlassStyle"},
        {"isPillEnabledOnExternalDisplays", "HalvanaTessaro.externalPill"},
        {"opensMusicLakeOnHover", "HalvanaTessaro.opensMusicLakeOnHover"},
        {"isMusicLiveActivityEnabled", "HalvanaTessaro.musicLiveActivity"},
        {"selectedScreenID", "HalvanaTessaro.selectedScreenID"},
        {"musicSourcePreference", "HalvanaTessaro.musicSourcePreference"},
        {"musicPlayerBusName", "HalvanaTessaro.musicPlayerBusName"},
        {"musicPlayerDesktopEntry", "HalvanaTessaro.musicPlayerDesktopEntry"},
        {"isOnboardingCompleted", "tessaroOnboardingCompletedKey"},
        {"pluginConfigurations", "halvanaJSONPluginConfigurations"},
        {"pluginKnownClients", "halvanaJSONPluginKnownClients"},
        {"pluginCustomSettingValues", "halvanaJSONPluginCustomSettingValues"},
    };
    std::map<std::string_view, std::string_view> table;
#define TESSARO_ROW_KEY(name, ...) table.emplace(#name, TessaroStoredSettings::name.key);
    TESSARO_NOTCH_PREFERENCES(TESSARO_ROW_KEY)
    TESSARO_OWNED_SETTINGS(TESSARO_ROW_KEY)
#undef TESSARO_ROW_KEY
    EXPECT_EQ(table, held);
}

// What the settings pages bind: one property per row, named as the row, whose
// object stores under the row's key and starts at the row's default.
TEST(TessaroStoredSettings, EachPreferenceIsAPropertyOfItsNameStoredUnderItsKey)
{
    QTemporaryDir dir;
    Platform::DefaultsStore store(dir.filePath("defaults.conf"));
    TessaroNotchPreferences preferences(store);
    const QMetaObject& meta = TessaroNotchPreferences::staticMetaObject;
    int rows = 0;
#define TESSARO_EXPECT_PROPERTY(name, Setting, storedKey, defaultValue)                                        \
    {                                                                                                       \
        ++rows;                                                                                             \
        auto* setting = qobject_cast<Setting*>(preferences.property(#name).value<QObject*>());              \
        ASSERT_NE(setting, nullptr) << #name;                                                               \
        EXPECT_EQ(setting, &preferences.name);                                                              \
        EXPECT_STREQ(setting->key(), storedKey);                                                            \
        EXPECT_EQ(setting->value(), defaultValue) << #name;                                                 \
    }
    TESSARO_NOTCH_PREFERENCES(TESSARO_EXPECT_PROPERTY)
#undef TESSARO_EXPECT_PROPERTY
    EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), rows);
}

// The rows are restored in the table's order: each restore writes back what
// it read, so the order shows in the hooks.
TEST(TessaroStoredSettings, PreferencesAreRestoredInTheTablesOrder)
{
    QTemporaryDir dir;
    Platform::DefaultsStore store(dir.filePath("defaults.conf"));
    for (std::string_view key : TessaroStoredSettings::keys)
        store.setBool(std::string(key), true);
    store.setString(TessaroStoredSettings::glassStyle.key, "liquidGlass");
    TessaroNotchPreferences preferences(store);
    std::vector<std::string> order;
#define TESSARO_HOOK(name, ...) preferences.name.setAfterAssignment([&] { order.push_back(#name); });
    TESSARO_NOTCH_PREFERENCES(TESSARO_HOOK)
#undef TESSARO_HOOK
    preferences.restore();
    std::vector<std::string> tableOrder;
#define TESSARO_ROW_NAME(name, ...) tableOrder.push_back(#name);
    TESSARO_NOTCH_PREFERENCES(TESSARO_ROW_NAME)
#undef TESSARO_ROW_NAME
    EXPECT_EQ(order, tableOrder);
    EXPECT_EQ(preferences.glassStyle.value(), TessaroNotchGlassStyle::liquidGlass);
    EXPECT_TRUE(preferences.opensMusicLakeOnHover.value());
}
