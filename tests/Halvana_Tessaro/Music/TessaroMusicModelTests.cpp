/*
 * Drives a TessaroMusicModel through its setters and reads it back, fixing when a track counts as
 * usable, what a fresh model shows and how play/pause behaves. Each test builds its own model, so
 * no state carries over. The last test covers the text form of the source enum, which has to
 * survive a round trip.
 */
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(TessaroMusicModel, UsableTrackNeedsAPlayerAndANonBlankSongName)
{
    struct Case {
        TessaroMusicSource source;
        QString song;
        bool usable;
    } cases[] = {
        {TessaroMusicSource::none, "Song", false},
        {TessaroMusicSource::spotify, "Song", true},
        {TessaroMusicSource::appleMusic, " \t\n ", false},
        {TessaroMusicSource::appleMusic, "", false},
        {TessaroMusicSource::appleMusic, "\n Song \n", true},
    };
    // The usable flag is read after both setters, so it reflects name and source together. "\n
    // Song \n" passes because one non-blank character is enough.
    for (const auto& c : cases) {
        TessaroMusicModel model(nullptr);
        model.setSongName(c.song);
        model.setSource(c.source);
        EXPECT_EQ(model.hasUsableTrack(), c.usable) << c.song.toStdString();
    }
}

TEST(TessaroMusicModel, StartsWithThePlaceholderTrack)
{
    TessaroMusicModel model(nullptr);
    EXPECT_EQ(model.source(), TessaroMusicSource::none);
    EXPECT_EQ(model.songName(), "Music");
    EXPECT_EQ(model.artistName(), "Apple Music or Spotify");
    EXPECT_FALSE(model.hasUsableTrack());
    EXPECT_FALSE(model.isPlaying());
}

TEST(TessaroMusicModel, UsableTrackNotifiesOnlyWhenItChanges)
{
    TessaroMusicModel model(nullptr);
    QSignalSpy usable(&model, &TessaroMusicModel::hasUsableTrackChanged);
    model.setSource(TessaroMusicSource::spotify); // "Music" is a usable name
    model.setSongName("Other");
    model.setSongName("Other");
    // The one signal comes from the source, which turns the flag true. "Other", set twice, leaves
    // it true.
    EXPECT_EQ(usable.count(), 1);
    model.setSongName(" ");
    EXPECT_EQ(usable.count(), 2);
}

TEST(TessaroMusicModel, TogglePlayPauseFlipsTheShownStateOnlyWithASource)
{
    TessaroMusicModel model(nullptr);
    model.togglePlayPause();
    EXPECT_FALSE(model.isPlaying());
    model.setSource(TessaroMusicSource::appleMusic);
    model.togglePlayPause();
    EXPECT_TRUE(model.isPlaying());
    model.togglePlayPause();
    EXPECT_FALSE(model.isPlaying());
}

TEST(TessaroMusicSource, RawValuesAreTheCaseNames)
{
    for (auto s : {TessaroMusicSource::appleMusic, TessaroMusicSource::spotify, TessaroMusicSource::none})
        EXPECT_EQ(tessaroMusicSourceFromText(tessaroText(s)), s);
    EXPECT_EQ(tessaroText(TessaroMusicSource::appleMusic), "appleMusic");
    // Matching is case-sensitive, and unknown text gives no value rather than the none case.
    EXPECT_EQ(tessaroMusicSourceFromText("Spotify"), std::nullopt);
}
