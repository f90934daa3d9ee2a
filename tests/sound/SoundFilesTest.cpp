#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "media/movie/MovieHostConnection.h"
#include "media/sound/AudioCache.h"
#include "sound/SoundFiles.h"
#include "support/Shell.h"
#include "support/StagedProgram.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/mix/SpeakerLayout.h"

TEST(SpeakerLayout, TextFormsNamesAndPanning) {
    EXPECT_EQ(CKvSpeakerLayout("StErEo", 0).GetIndex(), 1);
    EXPECT_EQ(CKvSpeakerLayout("left, right, lfe", 0).GetName(), "front left, front right, low frequency");
    EXPECT_EQ(CKvSpeakerLayout("4", 0).GetName(), "4");
    EXPECT_EQ(CKvSpeakerLayout("left, none, right", 6).GetName(), "5.1");
    EXPECT_EQ(CKvSpeakerLayout(6).GetChannelMask(), 0x3Fu);

    const CKvSpeakerLayout stereo(1);
    EXPECT_EQ(stereo.Pan(-1, 1, 0), (std::vector<double>{1, 0}));
    const std::vector<double> centre = stereo.Pan(0, 1, 0);
    EXPECT_NEAR(centre[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(centre[1], std::sqrt(0.5), 1e-12);

    // 5.1: the LFE always plays; a left channel goes to front left alone, the centre between the front three.
    const CKvSpeakerLayout surround(6);
    const std::vector<double> left = surround.Pan(-1, 1, 0);
    EXPECT_EQ(left[3], 1.0);
    EXPECT_NEAR(left[0], 1.0, 1e-9);
    EXPECT_NEAR(left[1] + left[2] + left[4] + left[5], 0.0, 1e-9);
    const std::vector<double> front = surround.Pan(0, 1, 0);
    EXPECT_NEAR(front[2], 1.0, 1e-9);
}

// Four speakers around the listener and one above the front: panning runs over triplets. A direction built as
// 1, 2 and 3 parts of front left, front right and top front centre gets those gains over sqrt(14); the other
// triplets would need a negative gain for it.
TEST(SpeakerLayout, RaisedSpeakerPansOverTriplets) {
    const CKvSpeakerLayout dome("left, right, lfe, rear left, rear right, top center", 0);
    ASSERT_TRUE(dome.IsThreeDimensional());
    EXPECT_FALSE(CKvSpeakerLayout(9).IsThreeDimensional());
    EXPECT_FALSE(CKvSpeakerLayout("left, right, top center", 0).IsThreeDimensional());  // too few for triplets

    const double h = std::sqrt(0.5);
    const double fl[3] = {-h, h, 0}, fr[3] = {h, h, 0}, tc[3] = {0, h, h};
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = fl[i] + 2 * fr[i] + 3 * tc[i];
    const std::vector<double> inside = dome.Pan(p[0], p[1], p[2]);
    const double s = std::sqrt(14.0);
    const std::vector<double> expected{1 / s, 2 / s, 1, 0, 0, 3 / s};
    for (std::size_t c = 0; c < expected.size(); ++c) EXPECT_NEAR(inside[c], expected[c], 1e-9) << c;

    // At a speaker: that speaker alone (and the LFE). Straight up lies between the top one and the rear pair.
    const std::vector<double> top = dome.Pan(0, h, h);
    EXPECT_NEAR(top[5], 1.0, 1e-9);
    EXPECT_NEAR(top[0] + top[1] + top[3] + top[4], 0.0, 1e-9);
    const std::vector<double> up = dome.Pan(0, 0, 1);
    EXPECT_GT(up[5], 0.5);
    EXPECT_NEAR(up[3], up[4], 1e-9);
    EXPECT_GT(up[3], 0.1);
    EXPECT_NEAR(up[0] + up[1], 0.0, 1e-9);
    double power = 0;
    for (std::size_t c = 0; c < up.size(); ++c) power += c == 2 ? 0 : up[c] * up[c];
    EXPECT_NEAR(power, 1.0, 1e-9);

    // Unnamed channels form no group: every one of them plays.
    EXPECT_EQ(CKvSpeakerLayout("4", 0).Pan(-1, 1, 0), (std::vector<double>{1, 1, 1, 1}));
}

TEST(SoundFiles, OpenedFileServesTheMixTheSamplesFfmpegDecodes) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const std::string path = folder.File("tone.wav");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0.25*sin(660*2*PI*t):s=48000:d=3' "
                       "-c:a pcm_f32le -y '" +
                       path + "' && echo ok")
                     .empty());
    const std::string raw = Shell("ffmpeg -v error -i '" + path + "' -f f32le -acodec pcm_f32le -");
    std::vector<float> expected(raw.size() / 4);
    std::memcpy(expected.data(), raw.data(), raw.size());
    ASSERT_EQ(expected.size(), 2u * 144000);

    CKvSoundFileOpener opener;
    CKvRef<IKvSoundFile> file = opener.Open(CKvString(path));
    ASSERT_TRUE(file);
    auto* mix = dynamic_cast<IKvMixSource*>(file.Get());
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(file->GetSampleCount(), 144000);
    EXPECT_EQ(mix->GetBlockSize(), 65536u);
    EXPECT_EQ(SoundFramesAt(*file, 25.0), 75);
    // Blocks 0 to 2 hold the file; the last one ends in zeros; there is no block 3.
    std::size_t wrong = 0;
    for (std::int64_t b = 0; b < 3; ++b) {
        mix->Prefetch(b + 1, 5);
        const auto block = mix->RequestBlock(b);
        ASSERT_TRUE(block) << b;
        for (std::uint32_t i = 0; i < block->blockSize; ++i) {
            const std::size_t frame = std::size_t(b) * 65536 + i;
            for (std::uint32_t c = 0; c < 2; ++c) {
                const float want = frame < 144000 ? expected[frame * 2 + c] * 0.5f : 0.0f;  // float files at half level
                if (block->At(c, i) != want) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(mix->RequestBlock(3));

    const auto& pan = mix->GetPanTable("stereo");
    ASSERT_EQ(pan.size(), 2u);
    ASSERT_EQ(pan[0].size(), 1u);
    EXPECT_EQ(pan[0][0].speaker, 0u);
    EXPECT_EQ(pan[1][0].speaker, 1u);
    EXPECT_EQ(mix->GetPanTable("5.1")[1].size(), 2u);  // front right and the LFE

    EXPECT_FALSE(opener.Open(CKvString(folder.File("missing.wav"))));
    CKvRef<IKvSoundFile> stand = opener.MakePlaceholder(CKvString(path), 50, 25.0);
    EXPECT_TRUE(stand->IsPlaceholder());
    EXPECT_EQ(SoundFramesAt(*stand, 25.0), 50);
    DestroyAudioCache();
}

TEST(AudioCache, BudgetHoldsNewBlocksUntilOldOnesAreReleased) {
    TempFolder folder;
    std::string wav = "RIFF";
    const std::uint32_t dataBytes = 4 * 4096 * 4;  // four blocks of 4096 mono 32-bit frames
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    wav += le32(36 + dataBytes) + "WAVEfmt " + le32(16) + std::string{1, 0, 1, 0} + le32(8000) + le32(32000) +
           std::string{4, 0, 32, 0} + "data" + le32(dataBytes) + std::string(dataBytes, '\x10');
    folder.WriteFile("a.wav", wav);
    const CKvString path(folder.File("a.wav"));
    // Room for exactly two blocks of 4096 floats.
    CKvAudioCache cache(2 * 4096 * 4);
    CKvAudioBlock* first = cache.RequestAndWait(path, 0, 4096, 1);
    CKvAudioBlock* again = cache.RequestAndWait(path, 0, 4096, 1);
    EXPECT_EQ(first, again);
    CKvAudioBlock* second = cache.RequestAndWait(path, 1, 4096, 1);
    ASSERT_FALSE(first->IsFailed());
    EXPECT_EQ(cache.GetBytesLoaded(), 2u * 4096 * 4);
    CKvAudioBlock* third = cache.Request(path, 2, 4096, 1, true, 0);
    CKvAudioBlock* fourth = cache.Request(path, 3, 4096, 1, true, 0);
    // Nothing can be evicted while both loaded blocks are held; the queue waits at its head.
    for (int i = 0; i < 50 && !third->IsLoaded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(third->IsLoaded());
    EXPECT_FALSE(fourth->IsLoaded());
    cache.ReleaseBlock(first);
    cache.ReleaseBlock(again);
    CKvAudioBlock* thirdAgain = cache.RequestAndWait(path, 2, 4096, 1);
    EXPECT_EQ(thirdAgain, third);
    EXPECT_FALSE(fourth->IsLoaded());  // still no room: the second and third are held
    cache.ReleaseBlock(second);
    cache.ReleaseBlock(fourth);
    cache.ReleaseBlock(third);
    cache.ReleaseBlock(thirdAgain);
}

// A shot of a movie sounds with the movie's own audio, which the movie host decodes: the timeline's mix of it
// matches ffmpeg's decoding of the same file, and at -180 dB the shot no longer counts as audible.
TEST(SoundFiles, AShotPlaysTheSoundOfItsMovieThroughTheMovieHost) {
    const std::string program = StagedProgram("MovieHost");
    if (program.empty()) GTEST_SKIP() << "MovieHost is not built";
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    CKvMovieHostConnection::SetProgramPath(program);
    TempFolder folder;
    const std::string movie = folder.File("shot.mov");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=24:duration=1 -f lavfi -i "
                       "'aevalsrc=0.5*sin(440*2*PI*t)|0.25*sin(660*2*PI*t):s=48000:d=1' -c:v mjpeg -c:a pcm_s16le "
                       "-y '" +
                       movie + "' && echo ok")
                     .empty());
    const std::string raw = Shell("ffmpeg -v error -i '" + movie + "' -f s16le -acodec pcm_s16le -");
    std::vector<std::int16_t> expected(raw.size() / 2);
    std::memcpy(expected.data(), raw.data(), raw.size());
    ASSERT_EQ(expected.size(), 2u * 48000);

    auto asset = MakeRef<CKvAsset>(CKvString(movie), EAssetKind::VideoFile);
    asset->SetLength(24);
    CKvTimeline timeline(24);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    CKvClip* clip = track->InsertClip(
        0, std::make_unique<CKvShotClip>(0, 24.0, MakeRef<CKvTimelineReel>(CKvString(movie), asset), 6, 24, -1));
    ASSERT_NE(clip, nullptr);
    timeline.AddTrack(std::move(track));

    KvSetShotSoundOpener(nullptr);
    EXPECT_FALSE(timeline.HasAudibleAudio()) << "without an opener shots are silent";
    KvSetShotSoundOpener(&KvSoundFileOpener());
    EXPECT_TRUE(timeline.HasAudibleAudio());

    // 10 ms from half a second on, both channels in 16 bits. The shot starts at the movie's frame 6, so the
    // movie's sound from 0.75 s plays then.
    std::vector<std::int16_t> samples(2 * 480, 0);
    CKvAudioBuffer buffer;
    buffer.frameCount = 480;
    buffer.channelData = {samples.data()};
    timeline.RenderAudio(buffer, 0.5, 1.0, true);
    std::size_t wrong = 0;
    int loudest = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i] - expected[2 * 36000 + i]) > 1) ++wrong;
        loudest = std::max(loudest, std::abs(int{samples[i]}));
    }
    EXPECT_EQ(wrong, 0u) << "first: " << samples[0] << " against " << expected[2 * 36000];
    EXPECT_GT(loudest, 16000);

    auto* shot = static_cast<CKvShotClip*>(clip);
    shot->SetVolume(-179.9);
    EXPECT_TRUE(timeline.HasAudibleAudio());
    shot->SetVolume(-180.0);
    EXPECT_FALSE(timeline.HasAudibleAudio());
    KvSetShotSoundOpener(nullptr);
    DestroyAudioCache();
}

// Two sound clips at other rates than the output's, one moved by whole and part frames and turned down, one whose
// sound begins before the clip and ends inside it, mixed buffer by buffer into 16-bit stereo: numpy works out the
// same mix from the files and the clips' times alone. The vector kernels round where the rule truncates: one step.
TEST(SoundFiles, TimelineMixOfTwoFilesMatchesNumpy) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string python = NumpyPython();
    if (python.empty()) GTEST_SKIP() << "numpy is not installed";
    TempFolder folder;
    const std::string a = folder.File("a.wav"), b = folder.File("b.wav");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0.25*sin(660*2*PI*t):s=48000:d=2' "
                       "-c:a pcm_s16le -y '" +
                       a +
                       "' && ffmpeg -v error -f lavfi -i 'aevalsrc=0.3*sin(300*2*PI*t)|0.2*sin(500*2*PI*t):"
                       "s=32000:d=1' -c:a pcm_s16le -y '" +
                       b + "' && echo ok")
                     .empty());

    const struct {
        std::string wav;
        std::int32_t position, duration, offsetFrames;
        double audioOffset, volume;
    } clips[] = {{a, 10, 40, 3, 0.25, -6.0}, {b, 0, 25, -5, 0.0, 0.0}};
    const double fps = 25, start = 0.2;
    const std::uint32_t rate = 44100, frames = 88200, size = 1000;
    CKvTimeline timeline(fps);
    std::string json = "{\"fps\": 25, \"outRate\": 44100, \"time\": 0.2, \"frames\": 88200, \"clips\": [";
    for (const auto& clip : clips) {
        CKvRef<IKvSoundFile> file = KvSoundFileOpener().Open(CKvString(clip.wav));
        ASSERT_TRUE(file) << clip.wav;
        auto sound = std::make_unique<CKvSoundClip>(clip.position, std::move(file), fps, clip.duration);
        sound->SetOffsetFrames(clip.offsetFrames);
        sound->SetAudioOffset(clip.audioOffset);
        sound->SetVolume(clip.volume);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Sound);
        ASSERT_NE(track->InsertClip(clip.position, std::move(sound)), nullptr);
        timeline.AddTrack(std::move(track));
        json += std::string(&clip == clips ? "" : ", ") + "{\"wav\": \"" + clip.wav +
                "\", \"position\": " + std::to_string(clip.position) +
                ", \"duration\": " + std::to_string(clip.duration) +
                ", \"offsetFrames\": " + std::to_string(clip.offsetFrames) +
                ", \"audioOffset\": " + std::to_string(clip.audioOffset) +
                ", \"volume\": " + std::to_string(clip.volume) + "}";
    }
    json += "]}";
    folder.WriteFile("mix.json", json);
    const std::string specFile = folder.File("mix.json");
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/sound/mix_reference.py";
    const std::string raw = Shell(python + " '" + script + "' '" + specFile + "'");
    ASSERT_EQ(raw.size(), std::size_t{frames} * 2 * sizeof(std::int16_t));
    std::vector<std::int16_t> expected(std::size_t{frames} * 2);
    std::memcpy(expected.data(), raw.data(), raw.size());

    std::vector<std::int16_t> mixed(std::size_t{frames} * 2);
    for (std::uint32_t done = 0; done < frames; done += size) {
        CKvAudioBuffer buffer;
        buffer.sampleRate = rate;
        buffer.speakerLayout = "stereo";
        buffer.frameCount = std::min(size, frames - done);
        buffer.channelData = {mixed.data() + std::size_t{done} * 2};
        timeline.RenderAudio(buffer, start + double(done) / rate, 1.0, true);
    }
    std::size_t wrong = 0, sounding = 0;
    std::size_t firstWrong = mixed.size();
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        if (std::abs(mixed[i] - expected[i]) > 1 && wrong++ == 0) firstWrong = i;
        if (expected[i] != 0) ++sounding;
    }
    EXPECT_EQ(wrong, 0u) << "first at frame " << firstWrong / 2 << ": " << mixed[std::min(firstWrong, mixed.size() - 1)]
                         << " against " << expected[std::min(firstWrong, expected.size() - 1)];
    EXPECT_GT(sounding, mixed.size() / 2);
    DestroyAudioCache();
}
