#include "timeline/commandline/PlaylistComposition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include "support/Mutations.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/commandline/CommandLineTestSupport.h"

using namespace cmdtest;

namespace {

class Playlist : public ::testing::Test {
protected:
    Playlist() {
        folder.WriteSequence("a", 1, 100, 4);
        folder.WriteFile("m.mov");
        folder.WriteFile("tone.wav");
        media.movies["m.mov"] = {50, 25.0};
        media.sounds["tone.wav"] = {48000, 96000};  // two seconds
    }
    CCurrentFolder folder;
    CFakeMedia media;
};

TEST_F(Playlist, PlacesOneShotALineAndSoundsWithTheirShot) {
    const std::string a = folder.Path("a.0001.dpx").Str();
    const struct {
        std::string text;
        double frameRate;
        std::vector<std::vector<int>> shots;  // position, duration, source in
        std::vector<int> soundPositions;
        std::vector<int> soundDurations;
    } cases[] = {
        {"", 24, {}, {}, {}},
        {a + "\n", 24, {{0, 100, 1}}, {}, {}},
        {a + "\t10\t20\n" + a + "\t90", 24, {{0, 11, 10}, {11, 11, 90}}, {}, {}},
        {"\"" + a + "\"\t\t10\t\t20\r\n\r\n", 24, {{0, 11, 10}}, {}, {}},
        // A text editor's byte-order mark before the first path.
        {"\xEF\xBB\xBF" + a + "\r\n", 24, {{0, 100, 1}}, {}, {}},
        {a + "\t5\t6\ttone.wav\n" + a + "\ttone.wav", 24, {{0, 2, 5}, {2, 100, 1}}, {0, 2}, {48, 48}},
        // The first movie sets the rate, and the sounds are measured at it.
        {a + "\t1\t1\nm.mov\ttone.wav\n", 25, {{0, 1, 1}, {1, 50, 0}}, {1}, {50}},
        {a + "\t1\t1\ttone.wav\nm.mov\n", 25, {{0, 1, 1}, {1, 50, 0}}, {0}, {50}},
    };
    for (const auto& [text, frameRate, shots, soundPositions, soundDurations] : cases) {
        CKvString output;
        ASSERT_TRUE(WritePlaylistComposition(CKvString(text.c_str()), output, 24, false, false, &media)) << text;
        const std::unique_ptr<SLoadedComposition> loaded = LoadComposition(output, media);
        ASSERT_FALSE(loaded->error) << text << loaded->error->GetMessage().Str();
        EXPECT_DOUBLE_EQ(loaded->frameRate, frameRate) << text;
        ASSERT_EQ(loaded->timelines.size(), 1u);
        const SLoadedTimeline& timeline = loaded->timelines[0];
        EXPECT_EQ(timeline.timeline->GetTitle(), "Playlist");
        std::vector<std::vector<int>> read;
        std::vector<int> positions;
        std::vector<int> durations;
        for (std::int32_t t = 0; t < timeline.timeline->GetTrackCount(); ++t)
            for (const CKvTrack* track = timeline.timeline->GetTrack(t);
                 const int i : std::views::iota(0, track->GetClipCount())) {
                const CKvClip* clip = track->GetClip(i);
                if (const auto* shot = dynamic_cast<const CKvShotClip*>(clip)) {
                    read.push_back({shot->GetPosition(), shot->GetDuration(), shot->GetSourceIn()});
                } else {
                    positions.push_back(clip->GetPosition());
                    durations.push_back(clip->GetDuration());
                }
            }
        EXPECT_EQ(read, shots) << text;
        std::sort(positions.begin(), positions.end());  // the reader orders the sound tracks its own way
        EXPECT_EQ(positions, soundPositions) << text;
        EXPECT_EQ(durations, soundDurations) << text;
    }
}

TEST_F(Playlist, StopsAtTheFirstLineThatDoesNotConvert) {
    const std::string a = folder.Path("a.0001.dpx").Str();
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {a + "\n\n" + a + "\t10\tword\tmore\n", 3},
        {a + "\nmissing.dpx\n", 2},
        {"   \n", 1},
        {a + "\r\n" + a + "\tnone.wav\n", 2},
    };
    for (const auto& [text, line] : cases) {
        CKvString output;
        int failed = 0;
        EXPECT_FALSE(WritePlaylistComposition(CKvString(text.c_str()), output, 24, false, false, &media, &failed));
        EXPECT_EQ(failed, line) << text;
    }
}

TEST_F(Playlist, SurvivesMutatedText) {
    const std::string a = folder.Path("a.0001.dpx").Str();
    const std::string original = a + "\t10\t20\ttone.wav\n\"m.mov\"\t3\r\n" + a + "\ttone.wav\n";
    std::mt19937 random(20261228);
    for (int round = 0; round < 300; ++round) {
        const std::string text = Mutated(original, random, "\t\r\n\"0123456789-#?%");
        CKvString output;
        int line = 0;
        if (WritePlaylistComposition(CKvString(text.c_str()), output, 24, false, false, &media, &line)) {
            const std::unique_ptr<SLoadedComposition> loaded = LoadComposition(output, media);
            EXPECT_EQ(loaded->timelines.size(), 1u) << text;
        } else {
            EXPECT_GE(line, 1) << text;
        }
    }
}

}  // namespace
