// What a change costs downstream: the producers are read once per change, and
// a change that shows nothing new signals nothing.
#include "NotchModelFixture.h"

#include <QMetaMethod>

#include <initializer_list>
#include <map>

namespace {

using P = LiveActivityPriority;

// Takes the record by value, so the caller's copy keeps its surfaces. An empty compact surface is
// enough to let a record become the extra; it needs no content.
HalvanaJSONPluginActivityRecord withExtra(HalvanaJSONPluginActivityRecord record)
{
    record.surfaces.extraLiveActivity = HalvanaJSONPluginCompactSurface{};
    return record;
}

// Counts every signal of the model and of its parts by name.
struct SignalCounter {
    // The connected lambdas write here through this, so the counter must stay where it was built
    // and outlive any signal the model can still send.
    std::map<std::string, int> counts;

    // Connects to everything at once and checks each list against the meta-object. A signal added
    // to one of these classes fails here until it is listed, so a total of zero can't hide one
    // that nobody counts.
    explicit SignalCounter(TessaroNotchModel& model)
    {
        using M = TessaroNotchModel;
        using Set = TessaroSetting;
        using C = TessaroNotchContentPresentation;
        using G = TessaroNotchVisualGeometry;
        using S = TessaroLiveActivitySourceSelector;
        count<M>(model, {
                            {"liveActivitySourceChanged", &M::liveActivitySourceChanged},
                            {"liveActivitySourceRecordChanged", &M::liveActivitySourceRecordChanged},
                            {"extraLiveActivityChanged", &M::extraLiveActivityChanged},
                            {"targetPanelChanged", &M::targetPanelChanged},
                        });
        auto& preferences = model.preferences();
        // The settings share one class and one signal, so each is counted under a name of its own;
        // otherwise a count couldn't tell which setting changed.
        count<Set>(preferences.glassStyle, {{"glassStyleChanged", &Set::valueChanged}});
        count<Set>(preferences.isPillEnabledOnExternalDisplays,
                   {{"isPillEnabledOnExternalDisplaysChanged", &Set::valueChanged}});
        count<Set>(preferences.opensMusicLakeOnHover, {{"opensMusicLakeOnHoverChanged", &Set::valueChanged}});
        count<Set>(preferences.isMusicLiveActivityEnabled, {{"isMusicLiveActivityEnabledChanged", &Set::valueChanged}});
        count<C>(model.content(), {
                                                      {"contentStateChanged", &C::contentStateChanged},
                                                      {"pluginLakeSizeChanged", &C::pluginLakeSizeChanged},
                                                      {"pluginLakeBottomHeightChanged", &C::pluginLakeBottomHeightChanged},
                                                      {"renderedContentChanged", &C::renderedContentChanged},
                                                      {"isContentPresentedChanged", &C::isContentPresentedChanged},
                                                      {"contentAnimationChanged", &C::contentAnimationChanged},
                                                  });
        count<G>(model.geometry(), {
                                       {"viewWidthChanged", &G::viewWidthChanged},
                                       {"viewHeightChanged", &G::viewHeightChanged},
                                       {"topCornerRadiusChanged", &G::topCornerRadiusChanged},
                                       {"bottomCornerRadiusChanged", &G::bottomCornerRadiusChanged},
                                       {"notchHoverScaleXChanged", &G::notchHoverScaleXChanged},
                                       {"notchHoverScaleYChanged", &G::notchHoverScaleYChanged},
                                       {"shadowColorChanged", &G::shadowColorChanged},
                                       {"shadowRadiusChanged", &G::shadowRadiusChanged},
                                       {"liveActivityPanelSizeChanged", &G::liveActivityPanelSizeChanged},
                                       {"liveActivityPanelRadiusChanged", &G::liveActivityPanelRadiusChanged},
                                   });
        // The selector's three are the model's, passed on: counted there.
        EXPECT_EQ(declaredSignals(model.sources()), 3);
    }
    // The signals the object's class declares, and those of its bases up to `from`.
    static int declaredSignals(const QObject& object, const QMetaObject* from = nullptr)
    {
        // metaObject() is virtual and gives the object's run-time class, which may derive from the
        // type the caller names.
        const QMetaObject* meta = object.metaObject();
        int declared = 0;
        // methodOffset() is the index of the first method a class declares itself, while
        // methodCount() also includes the inherited ones. Starting at the offset leaves out what
        // lies below, such as QObject's own destroyed. With `from` given, the range starts at that
        // base and runs through all classes derived from it.
        for (int i = (from ? from : meta)->methodOffset(); i < meta->methodCount(); ++i)
            declared += meta->method(i).methodType() == QMetaMethod::Signal;
        return declared;
    }
    // O sets both the class whose signals are connected and the base from which the declared ones
    // are counted, so the list and the count cover the same range.
    template <class O>
    void count(const O& object, std::initializer_list<std::pair<const char*, void (O::*)()>> all)
    {
        for (const auto& [name, signal] : all) {
            // Each name starts with an entry of zero, so a map printed or summed before anything
            // fires already holds every signal.
            counts[name] = 0;
            QObject::connect(&object, signal, [this, key = std::string(name)] { ++counts[key]; });
        }
        // Every signal of the object is in the list.
        EXPECT_EQ(declaredSignals(object, &O::staticMetaObject), int(all.size()));
    }
    // Used beside a single count to show that nothing else fired: one count of 1 with a total of 1
    // leaves no room for another signal. It also catches a misspelt name, which operator[] would
    // quietly answer with 0.
    int total() const
    {
        int n = 0;
        for (const auto& [name, count] : counts)
            n += count;
        return n;
    }
};

} // namespace

TEST_F(NotchModelTest, TheRecordsAreReadOncePerChangeHoweverOftenTheyAreRead)
{
    auto& m = make();
    showPlugins({pluginRecord("a", P::normal, 1), withExtra(pluginRecord("b", P::low, 2))});
    // Reset after the first set of records, so only the reads of the next change are counted.
    plugins.reads = 0;
    showPlugins({pluginRecord("a", P::normal, 3), withExtra(pluginRecord("b", P::low, 2))});
    // Ten calls in all, and the count below is still 1: both getters answer from what the change
    // already worked out and don't go back to the producer.
    for (int i = 0; i < 5; ++i) {
        (void)m.extraLiveActivity();
        (void)m.sources().candidatesWinner();
    }
    EXPECT_EQ(plugins.reads, 1);
    // Record "a" wins the source on priority, normal against low. That leaves "b", which has the
    // compact surface, for the extra.
    EXPECT_EQ(m.extraLiveActivity().kind, TessaroExtraLiveActivity::Kind::plugin);
    EXPECT_EQ(m.extraLiveActivity().plugin->identifier(), pluginRecord("b", P::low, 2).identifier());
    const auto winner = m.sources().candidatesWinner();
    ASSERT_TRUE(winner && winner->pluginRecord);
    EXPECT_EQ(winner->pluginRecord->identifier(), pluginRecord("a", P::normal, 3).identifier());
}

TEST_F(NotchModelTest, AChangeThatShowsNothingNewSignalsNothing)
{
    auto& m = make();
    // The three priorities fix the roles for the whole test: "shown" is the source, "capsule" the
    // extra, and "hidden" is neither, however new it gets.
    const auto shown = pluginRecord("shown", P::high, 1);
    const auto capsule = withExtra(pluginRecord("capsule", P::normal, 1));
    showPlugins({shown, capsule, pluginRecord("hidden", P::low, 1)});
    ASSERT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "shown");
    // Built only now, so the signals of the first selection aren't counted.
    SignalCounter seen(m);

    // A record that is neither the source nor the extra changes.
    showPlugins({shown, capsule, pluginRecord("hidden", P::low, 9)});
    // The same records again.
    showPlugins({shown, capsule, pluginRecord("hidden", P::low, 9)});
    // Moving "hidden" from 1 to 9 makes it the newest record, but priority is compared before
    // time, so both winners stay the same.
    EXPECT_EQ(seen.total(), 0);

    // The extra's record changes: only the extra is signalled.
    auto changedCapsule = capsule;
    changedCapsule.title = "Now";
    showPlugins({shown, changedCapsule, pluginRecord("hidden", P::low, 9)});
    EXPECT_EQ(seen.counts["extraLiveActivityChanged"], 1);
    EXPECT_EQ(seen.total(), 1);

    // The source's record changes: the source is signalled once.
    auto changedShown = shown;
    changedShown.updatedAt = at(5);
    showPlugins({changedShown, changedCapsule, pluginRecord("hidden", P::low, 9)});
    EXPECT_EQ(seen.counts["liveActivitySourceChanged"], 1);
    // Counts run on from the step above: this 1 is still the capsule's new title, and the total is
    // that one plus the source's.
    EXPECT_EQ(seen.counts["extraLiveActivityChanged"], 1);
    EXPECT_EQ(seen.total(), 2);
}

// An update that keeps its record's rank selects again only when it may
// change the winner: the source's own update is only handed on.
TEST_F(NotchModelTest, APlainUpdateOfTheSourceSelectsNothingAgain)
{
    // Both records have normal priority, so time decides: 5 against 1 makes "shown" the source. An
    // update of "other" to 6 is then enough to turn the order round.
    const auto shown = pluginRecord("shown", P::normal, 5);
    const auto other = withExtra(pluginRecord("other", P::normal, 1));
    // Changes title and time but leaves the priority alone, so the result can be passed to
    // publishPlainUpdate.
    auto retitled = [](HalvanaJSONPluginActivityRecord r, int updatedAt) {
        r.title = "New";
        r.updatedAt = at(updatedAt);
        return r;
    };
    // `selects` drives most of the checks: whether the records are read again, and which of the
    // two source signals is expected. `source` is the winner once the tasks have run.
    struct Case {
        const char* name;
        std::function<void(FakePluginRuntime&)> change;
        bool selects;
        const char* source;
    } cases[] = {
        {"the source's text", [&](auto& p) { p.publishPlainUpdate(retitled(shown, 6)); }, false, "shown"},
        {"another record's text: now the newer one", [&](auto& p) { p.publishPlainUpdate(retitled(other, 6)); }, true,
         "other"},
        {"the source's priority lowered",
         [&](auto& p) {
             // At 6 this is the newest record, yet it loses to "other" at 1, because low ranks
             // below normal before time is looked at.
             auto lowered = retitled(shown, 6);
             lowered.priority = P::low;
             p.publish({lowered, other});
         },
         true, "other"},
        {"the source's text and a record added in the same turn",
         [&](auto& p) {
             // Both notifications are sent before any task runs. The plain update alone would only
             // be handed on, but together with the added record it must end in one selection and
             // no separate record signal.
             p.publishPlainUpdate(retitled(shown, 6));
             auto records = p.records;
             // Time 0 is older than both others, so only its high priority can make it win.
             records.push_back(pluginRecord("added", P::high, 0));
             p.publish(records);
         },
         true, "added"},
    };
    for (const auto& c : cases) {
        auto& m = make();
        showPlugins({shown, other});
        ASSERT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, "shown") << c.name;
        // Kept from before the change, to compare with the extra after a plain update.
        const auto extra = m.extraLiveActivity();
        int sourceChanges = 0, recordChanges = 0;
        // Connected after the first source is shown, so both counters start from a settled notch.
        QObject::connect(&m, &TessaroNotchModel::liveActivitySourceChanged, [&] { ++sourceChanges; });
        QObject::connect(&m, &TessaroNotchModel::liveActivitySourceRecordChanged, [&] { ++recordChanges; });
        plugins.reads = 0;
        c.change(plugins);
        scheduler.runReady();
        // The fake counts each read of its records, and a selection can't be made without one. No
        // reads therefore means no selection.
        EXPECT_EQ(plugins.reads > 0, c.selects) << c.name << ": the records read for a selection";
        // Exactly one of the two signals is expected: liveActivitySourceChanged after a selection,
        // liveActivitySourceRecordChanged when the update is only handed on.
        EXPECT_EQ(sourceChanges, c.selects ? 1 : 0) << c.name;
        EXPECT_EQ(recordChanges, c.selects ? 0 : 1) << c.name;
        EXPECT_EQ(m.liveActivitySource()->pluginRecord->key.activityIdentifier, c.source) << c.name;
        // With no selection, the new title has to reach the source by the hand-on alone, so it is
        // checked here.
        if (!c.selects) {
            EXPECT_EQ(m.liveActivitySource()->pluginRecord->title, std::optional<std::string>("New")) << c.name;
            EXPECT_EQ(m.extraLiveActivity(), extra) << c.name << ": the capsule stays";
        }
        // The fake outlives each model, so its records are emptied before the next case builds
        // one.
        plugins.records.clear();
    }
}

TEST_F(NotchModelTest, TheExtraFollowsItsInputsAfterEachChange)
{
    auto& m = make();
    using X = TessaroExtraLiveActivity::Kind;
    const auto shown = pluginRecord("shown", P::high, 1);
    showPlugins({shown});
    EXPECT_EQ(m.extraLiveActivity().kind, X::none);

    int changes = 0;
    QObject::connect(&m, &TessaroNotchModel::extraLiveActivityChanged, [&] { ++changes; });
    // The high plug-in keeps the source, so music, which would otherwise take it, moves to the
    // extra.
    playMusic();
    EXPECT_EQ(m.extraLiveActivity().kind, X::music);
    // The extra has an order of its own: a low extension replaces music here, although music comes
    // before even a normal extension as the source.
    installExtensions({extensionRecord("com.example.ext", "a", P::low, 1)});
    EXPECT_EQ(m.extraLiveActivity().kind, X::extension);
    // Turning the extension off (uninstalling it) hides its record at once.
    extensions.setExtensions({});
    EXPECT_EQ(m.extraLiveActivity().kind, X::music);
    m.preferences().isMusicLiveActivityEnabled.setValue(false);
    scheduler.runReady();
    EXPECT_EQ(m.extraLiveActivity().kind, X::none);
    // One signal a step: none to music, music to extension, back to music, then to none.
    EXPECT_EQ(changes, 4);
}
