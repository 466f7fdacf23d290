// The music model's pure rules: the time formatter (non-finite and huge
// values included), progress, role names, the choice among readings and the
// seek target sent to a player.
#include "Halvana_Tessaro/Preferences/TessaroStoredSettings.h"
#include "Halvana_Tessaro/Music/TessaroMprisMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Seconds round to the nearest whole one, halves upward, before they are split: 3599.4 becomes
// 3599 and reads 59:59, while 3599.5 becomes 3600 and gains an hours part. Huge finite values stop
// at 99:59:59. The value 9.3e18 lies just above the largest 64-bit integer, so the cap has to
// apply before any conversion to one.
TEST(TessaroMusicTime, FormatsWholeSecondsAndClampsWhatIsNotATime)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"}, {-5, "0:00"}, {0.49, "0:00"}, {0.5, "0:01"}, {59.5, "1:00"}, {61, "1:01"},
        {3599.4, "59:59"}, {3599.5, "1:00:00"}, {7322, "2:02:02"}, {inf, "0:00"}, {-inf, "0:00"},
        {nan, "0:00"}, {1e300, "99:59:59"}, {9.3e18, "99:59:59"}, {-1e300, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TessaroMusicModel::formatPlaybackTime(c.seconds).toStdString(), c.text) << c.seconds;
}

// A duration of 0 gives 0 instead of a division by zero, and a time past the end counts as the
// end: 150 of 100 is 1, not 1.5.
TEST(TessaroMusicTime, ProgressIsClampedAndZeroWithoutALength)
{
    const struct {
        double time, duration, progress;
    } cases[] = {{10, 0, 0}, {50, 100, 0.5}, {150, 100, 1}, {0, 100, 0}};
    for (const auto& c : cases) {
        TessaroMusicModel model(nullptr);
        model.setDuration(c.duration);
        model.setTime(c.time);
        EXPECT_DOUBLE_EQ(model.progress(), c.progress) << c.time << "/" << c.duration;
    }
    // An endless duration and a time that is not a number must both come out as 0. A NaN progress
    // would fail the comparison, since NaN equals nothing.
    TessaroMusicModel model(nullptr);
    model.setDuration(std::numeric_limits<double>::infinity());
    model.setTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(model.durationText(), QStringLiteral("0:00"));
    EXPECT_DOUBLE_EQ(model.progress(), 0);
}

// The Spotify role accepts the exact name or one with an instance suffix, so spotifyd does not
// match. The other role prefers the configured player, also with a suffix, and falls back to the
// first name in sorted order, passing over spotify and playerctld: with "gone" configured,
// audacious wins over zz.
TEST(TessaroMusicRoles, BusNamesFillRolesBySettingThenSortedOrder)
{
    const QString p = QStringLiteral("org.mpris.MediaPlayer2.");
    const struct {
        TessaroMusicSource role;
        QStringList names;
        QString configured;
        std::optional<QString> expected;
    } cases[] = {
        {TessaroMusicSource::spotify, {p + "mpv", p + "spotify"}, {}, p + "spotify"},
        {TessaroMusicSource::spotify, {p + "spotify.instance7"}, {}, p + "spotify.instance7"},
        {TessaroMusicSource::spotify, {p + "spotifyd"}, {}, std::nullopt},
        {TessaroMusicSource::appleMusic, {p + "vlc.instance123", p + "mpv"}, {}, p + "mpv"},
        {TessaroMusicSource::appleMusic, {p + "playerctld", p + "spotify"}, {}, std::nullopt},
        {TessaroMusicSource::appleMusic, {p + "mpv", p + "audacious"}, p + "mpv", p + "mpv"},
        {TessaroMusicSource::appleMusic, {p + "vlc.instance9", p + "audacious"}, p + "vlc", p + "vlc.instance9"},
        {TessaroMusicSource::appleMusic, {p + "mpvx", p + "zz"}, p + "mpv", p + "mpvx"}, // not a prefix of a name part
        {TessaroMusicSource::appleMusic, {p + "zz", p + "audacious"}, p + "gone", p + "audacious"},
        {TessaroMusicSource::none, {p + "mpv"}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessaroPlayerForRole(c.role, c.names, c.configured), c.expected) << c.names.join(" ").toStdString();
}

// Three rules apply in turn: the first playing reading in list order, then the last shown source
// if its reading has a title, then the first reading with a title. A blank title counts as none,
// so " \n" from the last shown player loses to "b".
TEST(TessaroMusicChoice, FirstPlayingThenLastShownThenFirstTitled)
{
    auto reading = [](TessaroMusicSource s, bool playing, QString title) {
        TessaroMusicSnapshot r;
        r.source = s;
        r.isPlaying = playing;
        r.songName = std::move(title);
        return r;
    };
    const auto M = TessaroMusicSource::appleMusic, S = TessaroMusicSource::spotify, N = TessaroMusicSource::none;
    const struct {
        std::vector<TessaroMusicSnapshot> readings;
        TessaroMusicSource last;
        std::optional<TessaroMusicSource> chosen;
    } cases[] = {
        {{reading(M, true, "a"), reading(S, true, "b")}, M, M},
        {{reading(M, false, "a"), reading(S, true, "b")}, M, S},
        {{reading(M, false, "a"), reading(S, false, "b")}, S, S},
        {{reading(M, false, "a"), reading(S, false, "b")}, N, M},
        {{reading(M, false, " \n"), reading(S, false, "b")}, M, S},
        {{reading(M, true, "  ")}, S, M}, // playing wins even without a title
        {{reading(M, false, "")}, M, std::nullopt},
        {{}, M, std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing the source is enough to identify the reading, because no case lists the same
        // source twice.
        const auto chosen = tessaroChooseReading(c.readings, c.last);
        EXPECT_EQ(chosen ? std::optional(chosen->source) : std::nullopt, c.chosen);
    }
}

// Seconds times a million, as an integer: 12.5 gives 12,500,000. Negative and NaN targets become
// 0, and infinity stops at half the integer range, which leaves room to add to it without
// overflow.
TEST(TessaroMusicSeek, TargetsAreWholeMicrosecondsNeverNegative)
{
    const struct {
        double seconds;
        std::int64_t us;
    } cases[] = {{61.23456, 61'234'560}, {12.5, 12'500'000}, {-3, 0}, {std::nan(""), 0},
                 {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max() / 2}};
    for (const auto& c : cases)
        EXPECT_EQ(TessaroMprisMusicModel::seekMicroseconds(c.seconds), c.us) << c.seconds;
}

// Nothing stored and a text of no case both mean the settings table's default.
TEST(TessaroMusicPreference, TheDefaultInEffectIsTheSettingsTablesDefault)
{
    // The expected text is read from the settings table instead of being written out, so changing
    // the default in one place but not the other fails here.
    const std::string_view tableDefault = TessaroStoredSettings::musicSourcePreference.defaultValue;
    struct Case {
        const char* name;
        std::optional<std::string_view> stored;
    } cases[] = {{"nothing stored", std::nullopt}, {"a text of no case", "Spotify"}, {"an empty text", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(tessaroText(tessaroMusicSourcePreferenceFromText(c.stored)), tableDefault) << c.name;
}

TEST(TessaroMusicPreference, StoredTextsAreTheCaseNames)
{
    EXPECT_EQ(tessaroMusicSourcePreferenceFromText(std::nullopt), TessaroMusicSourcePreference::appleMusicAndSpotify);
    EXPECT_EQ(tessaroMusicSourcePreferenceFromText("spotify"), TessaroMusicSourcePreference::spotify);
    // A capital letter makes the text unknown, and unknown text falls back to both players rather
    // than to the similar case.
    EXPECT_EQ(tessaroMusicSourcePreferenceFromText("Spotify"), TessaroMusicSourcePreference::appleMusicAndSpotify);
    for (auto p : {TessaroMusicSourcePreference::appleMusicAndSpotify, TessaroMusicSourcePreference::appleMusic,
                   TessaroMusicSourcePreference::spotify})
        EXPECT_EQ(tessaroMusicSourcePreferenceFromText(tessaroText(p)), p);
}
