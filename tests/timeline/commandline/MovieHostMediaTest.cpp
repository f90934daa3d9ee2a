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

// WAV and AIFF files are read by our own readers, as the mix will play them: they need no movie host.
TEST(CommandLineMovieHost, ProbesTheSoundFilesWeReadWithoutTheChild) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    CCurrentFolder folder;
    ASSERT_EQ(std::system(("cd '" + folder.Folder().Path() +
                           "' && ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1.5 tone.wav "
                           "&& ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.5 tone.aiff")
                              .c_str()),
              0);
    const std::string program = CKvMovieHostConnection::GetProgramPath();
    CKvMovieHostConnection::SetProgramPath(folder.Folder().File("no-movie-host"));
    const struct {
        const char* file;
        std::uint32_t sampleRate;
        std::int64_t samples;  // ffmpeg's
    } cases[] = {{"tone.wav", 44100, 66150}, {"tone.aiff", 48000, 24000}};
    for (const auto& [file, sampleRate, samples] : cases) {
        SKvSoundFacts facts;
        EXPECT_TRUE(KvMovieHostMedia().ProbeSound(folder.Path(file), facts)) << file;
        EXPECT_EQ(facts.sampleRate, sampleRate) << file;
        EXPECT_EQ(facts.samples, samples) << file;
    }
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> error;
    EXPECT_TRUE(
        builder.BuildComposition({CKvString("Tintara"), CKvString("-s"), CKvString("tone.wav")}, text, error, false))
        << (error ? error->GetMessage().Str() : "");
    CKvMovieHostConnection::SetProgramPath(program);
}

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

// A file that is there but is no movie is reported with the child's reason, not as missing.
TEST(CommandLineMovieHost, AnUnreadableMovieSaysWhyAndAMissingOneIsNotFound) {
    const std::string program = StagedProgram("MovieHost");
    if (program.empty()) GTEST_SKIP() << "MovieHost is not built";
    CKvMovieHostConnection::SetProgramPath(program);
    CCurrentFolder folder;
    std::string noise(8192, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = char(i * 2654435761u >> 13);
    folder.WriteFile("noise.mov", noise);
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"noise.mov",
         "Error opening " + folder.Path("noise.mov").Str() + ": Error opening file, or file is not a QuickTime movie."},
        {"gone.mov", "The sequence / video file " + folder.Path("gone.mov").Str() + " could not be found."},
    };
    for (const auto& [file, message] : cases) {
        CKvCommandLineComposition builder;
        CKvString text;
        std::unique_ptr<CKvError> error;
        EXPECT_FALSE(builder.BuildComposition({CKvString("Tintara"), CKvString(file)}, text, error, false)) << file;
        ASSERT_TRUE(error) << file;
        EXPECT_EQ(error->GetMessage().Str(), message);
    }
}

}  // namespace
