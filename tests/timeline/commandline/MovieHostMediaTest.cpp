#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/movie/MovieHostConnection.h"
#include "support/StagedProgram.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/commandline/CommandLineComposition.h"
#include "timeline/commandline/CommandLineTestSupport.h"

using namespace cmdtest;

namespace {

// The builder's own prober, the movie host child, on a movie and a sound file that ffmpeg made: the lengths and
// the rate are ffmpeg's.
TEST(CommandLineMovieHost, ProbesMoviesAndSoundsThroughTheChild) {
    const std::string program = StagedProgram("MovieHost");
    if (program.empty()) GTEST_SKIP() << "MovieHost is not built";
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    CKvMovieHostConnection::SetProgramPath(program);
    CCurrentFolder folder;
    ASSERT_EQ(std::system(("cd '" + folder.Folder().Path() +
                           "' && ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 50 -c:v mpeg4 "
                           "clip.mov && ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1.5 "
                           "tone.wav")
                              .c_str()),
              0);

    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> error;
    ASSERT_TRUE(builder.BuildComposition(
        {CKvString("Tintara"), CKvString("clip.mov"), CKvString("-s"), CKvString("tone.wav")}, text, error, false))
        << (error ? error->GetMessage().Str() : "");
    EXPECT_DOUBLE_EQ(builder.GetFrameRate(), 25.0);
    EXPECT_TRUE(builder.IsFrameRateFixed());

    CFakeMedia media;
    media.sounds["tone.wav"] = {48000, 72000};
    const std::unique_ptr<SLoadedComposition> loaded = LoadComposition(text, media);
    ASSERT_FALSE(loaded->error);
    ASSERT_EQ(loaded->timelines.size(), 1u);
    const SLoadedTimeline& timeline = loaded->timelines[0];
    EXPECT_EQ(timeline.Tracks(EKvClipKind::Shot).at(0)->GetClip(0)->GetDuration(), 50);
    EXPECT_EQ(timeline.Tracks(EKvClipKind::Sound).at(0)->GetClip(0)->GetDuration(),
              38);  // 1.5 s at 25: 37.5 frames, to the next whole frame
}

}  // namespace
