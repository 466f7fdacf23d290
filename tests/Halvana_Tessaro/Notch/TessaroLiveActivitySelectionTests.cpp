// The notch's pure choices: the live-activity source, the record order and the
// extra capsule, from candidates alone (no QObject involved).
#include "NotchModelFixture.h"

#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"

#include <algorithm>

namespace {

using P = LiveActivityPriority;
using Kind = TessaroLiveActivitySource::Kind;
using Selection = TessaroLiveActivitySourceSelection;

// The entries of records; half of them without a known identity text, which
// is then built where it is needed.
struct Entries {
    std::vector<std::string> identities;
    std::vector<TessaroPluginActivityEntry> entries;
    // The entries point at the elements of records, so the vector passed in must outlive this
    // object; a temporary would not do.
    explicit Entries(const std::vector<HalvanaJSONPluginActivityRecord>& records)
    {
        // Entries keep addresses of strings in this vector. Without the reserve, a later push_back
        // could move the strings and leave the earlier addresses dangling.
        identities.reserve(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            identities.push_back(records[i].identifier());
            // Odd positions get the text and even ones null: of three records, only the one at
            // index 1 has it. A ranking over them thus meets both forms.
            entries.push_back({&records[i], i % 2 ? &identities.back() : nullptr});
        }
    }
};

// Takes a copy, so the caller's record stays without the surface. Key, priority and time are kept,
// and so is the rank.
HalvanaJSONPluginActivityRecord withExtra(HalvanaJSONPluginActivityRecord record)
{
    record.surfaces.extraLiveActivity = HalvanaJSONPluginCompactSurface{};
    return record;
}

} // namespace

TEST(TessaroLiveActivitySourceSelection, WinnerOfEachCandidateSet)
{
    // With the plug-ins below this shows that kind comes before time: at equal priority the
    // extension of second 5 wins over "new" of second 7. Once the extension is low, "new" wins by
    // priority.
    const auto ext = extensionRecord("com.example.ext", "a", P::normal, 5);
    const auto lowExt = extensionRecord("com.example.ext", "a", P::low, 5);
    // "low" is the newest, at 9, yet "new" at 7 is expected to win, so priority has to be compared
    // before time.
    const std::vector<HalvanaJSONPluginActivityRecord> plugins = {
        pluginRecord("old", P::normal, 1), pluginRecord("new", P::normal, 7), pluginRecord("low", P::low, 9)};
    // "urgent" is the oldest record of all, at 0, so nothing but its high priority can make it win
    // over music and the extension.
    const std::vector<HalvanaJSONPluginActivityRecord> withHigh = {pluginRecord("new", P::normal, 7),
                                                                   pluginRecord("urgent", P::high, 0)};
    struct Case {
        const char* name;
        bool music;
        const TessaroExtensionActivityRecord* extension;
        const std::vector<HalvanaJSONPluginActivityRecord>* plugins;
        std::optional<Kind> kind;
        std::string activity; // of the winning record
    } cases[] = {
        {"no candidates", false, nullptr, nullptr, std::nullopt, ""},
        {"music alone", true, nullptr, nullptr, Kind::music, ""},
        {"music beats normal records", true, &ext, &plugins, Kind::music, ""},
        {"extension beats plug-ins of its priority", false, &ext, &plugins, Kind::extensionActivity, "a"},
        {"newest normal plug-in beats a low extension", false, &lowExt, &plugins, Kind::jsonPluginActivity, "new"},
        {"a high plug-in beats music and extension", true, &ext, &withHigh, Kind::jsonPluginActivity, "urgent"},
    };
    for (const auto& c : cases) {
        TessaroLiveActivityCandidates candidates;
        candidates.music = c.music;
        candidates.firstExtension = c.extension;
        // Declared outside the branch because the candidates lead to its strings, which must still
        // exist when the winner is chosen.
        std::optional<Entries> entries;
        if (c.plugins) {
            entries.emplace(*c.plugins);
            candidates.plugins = entries->entries;
        }
        const auto winner = Selection::winner(candidates);
        // Stops the test on a mismatch, so the kind expected below is read only when the case has
        // one.
        ASSERT_EQ(winner.has_value(), c.kind.has_value()) << c.name;
        if (!winner)
            continue;
        EXPECT_EQ(winner->kind, *c.kind) << c.name;
        if (winner->pluginRecord) {
            EXPECT_EQ(winner->pluginRecord->key.activityIdentifier, c.activity) << c.name;
        }
        if (winner->extensionRecord) {
            // The whole record is compared, not just its key, so a winner with stale or lost
            // fields fails too.
            EXPECT_EQ(*winner->extensionRecord, *c.extension) << c.name;
        }
    }
}

TEST(TessaroLiveActivitySourceSelection, TheWinnerDoesNotDependOnTheOrderOfTheRecords)
{
    std::vector<HalvanaJSONPluginActivityRecord> records = {
        pluginRecord("b", P::normal, 3), pluginRecord("a", P::normal, 3), pluginRecord("c", P::normal, 2),
        pluginRecord("d", P::low, 9)};
    // "b" is at index 0 and has no ready text, "a" at index 1 has one, so the tie between them
    // compares a built text with a given one.
    Entries entries(records);
    std::vector<TessaroPluginActivityEntry> order = entries.entries;
    auto byAddress = [](const auto& a, const auto& b) { return a.record < b.record; };
    // next_permutation ends at the last order, so it has to start from the first to visit all 4! =
    // 24. The address serves only to tell the entries apart and has no part in the ranking.
    std::sort(order.begin(), order.end(), byAddress);
    do {
        TessaroLiveActivityCandidates candidates;
        candidates.plugins = order;
        const auto winner = Selection::winner(candidates);
        // "d" is newest but low, and "c" at 2 is older than the pair at 3, which leaves "a" and
        // "b" to the identity text.
        ASSERT_TRUE(winner);
        // Equal times: the smaller identity text wins; the copy is the whole record.
        EXPECT_EQ(*winner->pluginRecord, records[1]);
    } while (std::next_permutation(order.begin(), order.end(), byAddress));
}

TEST(TessaroLiveActivitySourceSelection, PluginRecordOrderIsPriorityThenNewestThenIdentity)
{
    std::vector<HalvanaJSONPluginActivityRecord> records = {
        pluginRecord("b", P::normal, 3), pluginRecord("low-new", P::low, 9), pluginRecord("a", P::normal, 3),
        pluginRecord("high-old", P::high, 0), pluginRecord("c", P::normal, 4)};
    std::sort(records.begin(), records.end(), halvanaJSONPluginRecordPrecedes);
    std::vector<std::string> order;
    for (const auto& r : records)
        order.push_back(r.key.activityIdentifier);
    // Priority puts "high-old" first in spite of time 0 and "low-new" last in spite of time 9.
    // Among the normal ones "c" at 4 leads, and "a" and "b" share time 3, so their identity
    // decides.
    EXPECT_EQ(order, (std::vector<std::string>{"high-old", "c", "a", "b", "low-new"}));
}

// The source and the capsule rank plug-in records by the records' own order,
// whichever way round the records come.
TEST(TessaroLiveActivitySourceSelection, SourceAndCapsuleRankPluginRecordsByTheRecordOrder)
{
    struct Case {
        const char* name;
        // The record that has to rank before second.
        HalvanaJSONPluginActivityRecord first;
        HalvanaJSONPluginActivityRecord second;
    } cases[] = {
        {"higher priority, though older", pluginRecord("old-high", P::high, 0), pluginRecord("new", P::normal, 9)},
        {"same priority, newer", pluginRecord("newer", P::low, 5), pluginRecord("older", P::low, 4)},
        {"same time, smaller identity text", pluginRecord("a", P::normal, 3), pluginRecord("b", P::normal, 3)},
    };
    for (const auto& c : cases) {
        // Both directions are checked, because an order that answered true twice would be no valid
        // comparison for std::sort.
        EXPECT_TRUE(halvanaJSONPluginRecordPrecedes(c.first, c.second)) << c.name;
        EXPECT_FALSE(halvanaJSONPluginRecordPrecedes(c.second, c.first)) << c.name;
        // The loser is put in front, so a choice that merely took the first entry would fail. The
        // capsule considers only records with the extra surface, hence withExtra on both.
        const std::vector<HalvanaJSONPluginActivityRecord> records = {withExtra(c.second), withExtra(c.first)};
        Entries entries(records);
        TessaroLiveActivityCandidates candidates;
        candidates.plugins = entries.entries;
        const auto winner = Selection::winner(candidates);
        ASSERT_TRUE(winner && winner->pluginRecord) << c.name;
        // Compared by key, since the winner carries the extra surface that c.first lacks.
        EXPECT_EQ(winner->pluginRecord->key, c.first.key) << c.name;
        // With no extensions, no source and no music, only the rank among the plug-ins is left to
        // decide.
        const auto extra = TessaroExtraLiveActivity::choose(entries.entries, {}, std::nullopt, false);
        ASSERT_TRUE(extra.plugin) << c.name;
        EXPECT_EQ(extra.plugin->key, c.first.key) << c.name;
    }
}

TEST(TessaroExtraLiveActivity, ChoiceOfTheCapsule)
{
    using X = TessaroExtraLiveActivity::Kind;
    using S = TessaroLiveActivitySource;
    // Has the highest priority and the newest time but no extra surface, so it must be passed over
    // even when it is not the source.
    const auto plainA = pluginRecord("plain", P::high, 5);
    // One case makes a copy of this record with another title the source and expects extraB. The
    // source must therefore be recognised by its key; comparing whole records would choose extraA
    // again.
    const auto extraA = withExtra(pluginRecord("extraA", P::normal, 4));
    const auto extraB = withExtra(pluginRecord("extraB", P::normal, 3));
    const auto ext1 = extensionRecord("com.example.one", "a", P::normal, 2);
    const auto ext2 = extensionRecord("com.example.two", "a", P::normal, 1);
    const std::vector<HalvanaJSONPluginActivityRecord> plugins = {plainA, extraA, extraB};
    // Offers nothing for the capsule, so the choice goes on to the extensions and then to music.
    const std::vector<HalvanaJSONPluginActivityRecord> plainOnly = {plainA};
    const std::vector<TessaroExtensionActivityRecord> extensions = {ext1, ext2};
    const std::vector<TessaroExtensionActivityRecord> none;
    struct Case {
        const char* name;
        // References to the vectors above, which outlive the table.
        const std::vector<HalvanaJSONPluginActivityRecord>& plugins;
        const std::vector<TessaroExtensionActivityRecord>& extensions;
        std::optional<S> source;
        bool musicPlays;
        X kind;
        // Left empty for music and for no capsule, where there is no record to compare.
        std::string identity; // activity or bundle of the chosen record
    } cases[] = {
        {"first plug-in with an extra surface", plugins, extensions, S::jsonPluginActivity(plainA), true, X::plugin, "extraA"},
        {"the source is never the extra", plugins, extensions, S::jsonPluginActivity(extraA), true, X::plugin, "extraB"},
        {"a changed source record is still the source", plugins, extensions,
         S::jsonPluginActivity([&] { auto r = extraA; r.title = "new"; return r; }()), false, X::plugin, "extraB"},
        {"then the first extension", plainOnly, extensions, S::jsonPluginActivity(plainA), true, X::extension,
         "com.example.one"},
        {"an extension source is skipped", plainOnly, extensions, S::extensionActivity(ext1), true, X::extension,
         "com.example.two"},
        {"then music that plays", plainOnly, none, S::jsonPluginActivity(plainA), true, X::music, ""},
        {"music that is the source is not the extra", plainOnly, none, S::music(), true, X::none, ""},
        {"nothing else", plainOnly, none, std::nullopt, false, X::none, ""},
    };
    for (const auto& c : cases) {
        Entries entries(c.plugins);
        const auto extra = TessaroExtraLiveActivity::choose(entries.entries, c.extensions, c.source, c.musicPlays);
        // The choice does not depend on the order of the records.
        std::vector<TessaroPluginActivityEntry> reversed(entries.entries.rbegin(), entries.entries.rend());
        // Only the plug-ins are reversed. The extensions keep their order, as the cases expect the
        // first one that is not the source.
        EXPECT_EQ(TessaroExtraLiveActivity::choose(reversed, c.extensions, c.source, c.musicPlays), extra) << c.name;
        EXPECT_EQ(extra.kind, c.kind) << c.name;
        if (extra.plugin) {
            EXPECT_EQ(extra.plugin->key.activityIdentifier, c.identity) << c.name;
        }
        if (extra.extension) {
            EXPECT_EQ(extra.extension->key.bundleIdentifier, c.identity) << c.name;
        }
        // The comparisons above run only if a record is there, so these two lines catch a missing
        // one. They also demand that a music or empty choice carries no record.
        EXPECT_EQ(extra.plugin.has_value(), c.kind == X::plugin) << c.name;
        EXPECT_EQ(extra.extension.has_value(), c.kind == X::extension) << c.name;
    }
}
