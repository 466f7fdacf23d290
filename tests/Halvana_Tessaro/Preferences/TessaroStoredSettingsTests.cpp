// The table of stored choices, and the preferences object made from it.
#include "Halvana_Tessaro/Preferences/TessaroNotchPreferences.h"
#include "Platform/Defaults/DefaultsStore.h"

#include <QMetaProperty>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_EQ(order, (std::vector<std::string>{"glassStyle", "isPillEnabledOnExternalDisplays", "opensMusicLakeOnHover",
                                               "isMusicLiveActivityEnabled"}));
    EXPECT_EQ(preferences.glassStyle.value(), TessaroNotchGlassStyle::liquidGlass);
    EXPECT_TRUE(preferences.opensMusicLakeOnHover.value());
}
