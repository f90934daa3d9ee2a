#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Metadata.h"
#include "core/PathOps.h"
#include "core/String.h"
#include "core/TimeCode.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/movie/MovieHostBlock.h"
#include "media/movie/MovieHostCodecList.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movie/MovieHostVideoEncoder.h"
#include "media/movies/MovReader.h"
#include "output/EncodingProfile.h"
#include "output/MovieHostOutput.h"
#include "support/ChildTest.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"

// The real movie host writes movies with FFmpeg's encoders; ffprobe and ffmpeg read them back.

namespace {

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

void UseStagedMovieHost() {
    CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
}

CKvString Profile(const std::string& keys) {
    return CKvString(("<?xml version=\"1.0\" ?>\n\n<EncodingProfile>\n" + keys + "</EncodingProfile>\n").c_str());
}

std::string Key(const std::string& name, const std::string& value) {
    return "  <" + name + ">\"" + value + "\"</" + name + ">\n";
}

// A 10-bit sample of a smooth, moving test picture (as a render of footage is): every frame differs.
std::uint16_t Sample(std::uint32_t frame, std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t width,
                     std::uint32_t height) {
    const double u = double(x) / width, v = double(y) / height, t = frame * 0.05;
    const double value = 0.5 + 0.35 * std::sin(6.0 * u + 2.0 * c + t) * std::cos(4.0 * v - t);
    return static_cast<std::uint16_t>(std::lround(value * 1023));
}

// The picture as the renderer hands it over: 16-bit RGB holding the 10-bit values, with a time code.
std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t frame, std::uint32_t width, std::uint32_t height,
                                        const std::string& timeCode) {
    auto picture = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true));
    std::uint8_t* const* rows = picture->GetWritableRows();
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(rows[y]);
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < 3; ++c)
                row[3 * x + c] =
                    static_cast<std::uint16_t>(std::lround(Sample(frame, x, y, c, width, height) * 65535.0 / 1023.0));
    }
    picture->GetMetadata().Add(CKvString("Src.TimeCode"), CKvString(timeCode.c_str()));
    return picture;
}

CKvOutputFrame Frame(std::unique_ptr<CKvImageBuffer> picture) {
    CKvOutputFrame frame;
    frame.push_back(std::move(picture));
    return frame;
}

// A tone whose every sample is known: channel c of sample s is (s * 7 + c * 1000) % 20000 - 10000.
class CKvKnownSound final : public IKvAudioSource {
public:
    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double, bool) override {
        const auto first = std::llround(startTime * buffer.sampleRate);
        for (std::uint32_t i = 0; i < buffer.frameCount; ++i)
            for (std::uint32_t c = 0; c < buffer.channelCount; ++c) {
                const auto value = std::int32_t((first + i) * 7 + c * 1000) % 20000 - 10000;
                if (buffer.bitsPerSample <= 16)
                    static_cast<std::int16_t*>(buffer.GetChannelData(0))[i * buffer.channelCount + c] =
                        static_cast<std::int16_t>(value);
                else
                    static_cast<std::int32_t*>(buffer.GetChannelData(0))[i * buffer.channelCount + c] = value << 16;
            }
    }
};

// Where a render cuts to another shot: from frame `first` on, the source's time code counts on from `start`.
struct SCut {
    std::uint32_t first;
    CKvTimeCode start;
};

// Renders `frames` test frames through the output as the engine does, passes included; the frames count on from
// `start` as their source's time code, until the first of `cuts`.
bool WriteMovie(CKvOutput& output, std::uint32_t frames, std::uint32_t width, std::uint32_t height,
                IKvAudioSource* audio, CKvString& error, int* passes = nullptr,
                const CKvTimeCode& start = CKvTimeCode(1, 0, 0, 0, 24), const std::vector<SCut>& cuts = {}) {
    const auto timeCode = [&start, &cuts](std::uint32_t f) {
        SCut shot{0, start};
        for (const SCut& cut : cuts)
            if (cut.first <= f) shot = cut;
        CKvTimeCode code = shot.start;
        code.AddFrames(f - shot.first);
        return std::string(code.FormatFrameText().GetText());
    };
    CKvOutputFrame first = Frame(Picture(0, width, height, timeCode(0)));
    if (!output.OpenCalibrated(first, std::int32_t(frames), audio, 0, false, error, nullptr)) return false;
    int pass = 0;
    for (bool again = true; again;) {
        ++pass;
        for (std::uint32_t f = 0; f < frames; ++f) {
            CKvOutputFrame frame = Frame(Picture(f, width, height, timeCode(f)));
            if (!output.WriteFrame(frame, std::int32_t(f), error, nullptr)) {
                CKvString ignored;
                (void)output.CloseIfOpen(ignored);
                return false;
            }
        }
        again = output.BeginNextPass();
    }
    if (passes) *passes = pass;
    return output.CloseIfOpen(error);
}

std::string Probe(const std::string& path, const std::string& streams, const std::string& entries) {
    return Shell("ffprobe -v error -select_streams " + streams + " -count_frames -show_entries " + entries +
                 " -of default=noprint_wrappers=1 '" + path + "'");
}

// The block's served word once it reads `value`, or what it read when the wait ran out.
std::int32_t AwaitServed(const CKvMovieHostBlock& block, std::int32_t value) {
    std::int32_t served = value - 1;
    for (int wait = 0; wait < 30000 && served != value; ++wait) {
        usleep(1000);
        std::memcpy(&served, block.GetData() + 4, 4);
    }
    return served;
}

// A 32 x 16 ProRes encoder opened on the movie host's protocol as the main program opens one; its reply (empty
// when refused).
std::string OpenProRes(CKvMovieHostConnection& connection, int id, const std::string& path, const std::string& keys) {
    std::string reply;
    const std::string profile =
        "<EncodingProfile>" + Key("VideoCodecName", "Apple ProRes 422") + keys + "</EncodingProfile>";
    std::string line = "OPEN VIDEO ENCODER " + std::to_string(id) + " \"" + path + "\" 32 16 0 2 1 " + profile;
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    return connection.Command(line, &reply) ? reply : std::string();
}

void RequestFrame(CKvMovieHostBlock& block, std::int32_t request) {
    std::memcpy(block.GetData(), &request, 4);
}

}  // namespace

// Every shipped movie preset: ffprobe reads the codec, profile, pixel format (ffmpeg decodes ProRes 4444 at 12
// bits), rate, frame count, time code and
// sound (channels, rate and length to the sample) that it asks for.
TEST(MovieHostEncoder, ShippedPresetsReadBackAsTheyAsk) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const struct {
        const char* preset;
        const char* video;  // ffprobe's entries of the video stream
        const char* sound;  // of the sound stream, or null for none
        std::uint32_t rate;
    } cases[] = {
        {"ProRes 422 HQ", "codec_name=prores\nprofile=HQ\ncodec_tag_string=apch\npix_fmt=yuv422p10le\n",
         "codec_name=pcm_s24be\nchannels=2\n", 48000},
        {"ProRes 4444", "codec_name=prores\nprofile=4444\ncodec_tag_string=ap4h\npix_fmt=yuv444p12le\n",
         "codec_name=pcm_s24be\nchannels=2\n", 48000},
        {"DNxHR HQX", "codec_name=dnxhd\nprofile=DNXHR HQX\npix_fmt=yuv422p10le\n",
         "codec_name=pcm_s24be\nchannels=2\n", 48000},
        {"H.264", "codec_name=h264\nprofile=High\npix_fmt=yuv420p\n", "codec_name=pcm_s16be\nchannels=2\n", 48000},
        {"Uncompressed 10-bit RGB", "codec_name=r210\ncodec_tag_string=r210\n", "codec_name=pcm_s24be\nchannels=2\n",
         48000},
        {"AVI Uncompressed", "codec_name=rawvideo\n", "codec_name=pcm_s16le\nchannels=2\n", 44100},
    };
    const std::uint32_t frames = 12, width = 256, height = 144;
    for (const auto& [preset, video, sound, rate] : cases) {
        CKvString text, error;
        ASSERT_TRUE(LoadFromFile(
            text, CKvString((std::string(TINTARA_SOURCE_DIR) + "/settings/output/" + preset + ".kepf").c_str()), false))
            << preset;
        auto profile = CKvEncodingProfile::Parse(text, error);
        ASSERT_TRUE(profile) << preset << ": " << error.GetText();
        profile->GetSettings().Set(CKvString("FPS"), 24.0);
        const std::string path = folder.File(std::string(preset) + (sound && rate == 44100 ? ".avi" : ".mov"));
        auto output = profile->CreateOutput(CKvString(path.c_str()));
        ASSERT_TRUE(output) << preset;
        CKvKnownSound tone;
        int passes = 0;
        ASSERT_TRUE(WriteMovie(*output, frames, width, height, &tone, error, &passes))
            << preset << ": " << error.GetText();
        const std::string v =
            Probe(path, "v:0", "stream=codec_name,profile,codec_tag_string,pix_fmt,r_frame_rate,nb_read_frames");
        for (std::istringstream lines(video); !lines.eof();) {
            std::string line;
            std::getline(lines, line);
            if (!line.empty()) {
                EXPECT_NE(v.find(line + "\n"), std::string::npos) << preset << " wants " << line << v;
            }
        }
        EXPECT_NE(v.find("r_frame_rate=24/1"), std::string::npos) << preset << v;
        EXPECT_NE(v.find("nb_read_frames=12"), std::string::npos) << preset << v;
        if (rate == 48000) {
            const std::string timeCode =
                Shell("ffprobe -v error -show_entries stream_tags=timecode -of default=nw=1 '" + path + "'");
            EXPECT_NE(timeCode.find("TAG:timecode=01:00:00:00"), std::string::npos) << preset << timeCode;
        }
        const std::string a = Probe(path, "a:0", "stream=codec_name,channels,sample_rate");
        for (std::istringstream lines(sound); !lines.eof();) {
            std::string line;
            std::getline(lines, line);
            if (!line.empty()) {
                EXPECT_NE(a.find(line + "\n"), std::string::npos) << preset << " wants " << line << a;
            }
        }
        EXPECT_NE(a.find("sample_rate=" + std::to_string(rate)), std::string::npos) << preset << a;
        // Half a second of sound, to the sample: ffmpeg decodes exactly as many.
        const std::string samples = Shell("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f s16le -ac 1 -");
        EXPECT_EQ(samples.size() / 2, std::size_t(rate) * frames / 24) << preset;
    }
}

// Decoded by ffmpeg, the lossless 10-bit RGB movie gives back the rendered 10-bit samples exactly, the sound its
// samples exactly, and ProRes 422 HQ stays within 45 dB of the pictures.
TEST(MovieHostEncoder, LosslessIsExactAndProResIsClose) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const std::uint32_t frames = 4, width = 320, height = 180;
    const struct {
        const char* codec;
        double psnr;  // the least; 0: exact
    } cases[] = {{"Uncompressed 10-bit RGB (r210)", 0}, {"AJA 10-bit RGB (R10k)", 0}, {"Apple ProRes 422 HQ", 45}};
    for (const auto& [codec, least] : cases) {
        const std::string path = folder.File(std::string(codec).substr(0, 10) + ".mov");
        CKvMovieHostMovOutput output(CKvString(path.c_str()),
                                     Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", codec) +
                                             Key("Fps", "24") + Key("EnableAudio", "1")));
        CKvKnownSound tone;
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, frames, width, height, &tone, error)) << codec << ": " << error.GetText();
        const std::string pixels = Shell("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt rgb48le " +
                                         (least > 0 ? "-vf scale=in_color_matrix=bt601:in_range=tv " : "") + "-");
        ASSERT_EQ(pixels.size(), std::size_t(frames) * width * height * 6) << codec;
        double squared = 0;
        std::size_t wrong = 0;
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    for (std::uint32_t c = 0; c < 3; ++c) {
                        std::uint16_t value;
                        std::memcpy(&value, pixels.data() + (((std::size_t(f) * height + y) * width + x) * 3 + c) * 2,
                                    2);
                        const double got = value / 65535.0 * 1023.0, want = Sample(f, x, y, c, width, height);
                        squared += (got - want) * (got - want);
                        if (std::lround(got) != want) ++wrong;
                    }
        if (least == 0) {
            EXPECT_EQ(wrong, 0u) << codec;
        } else {
            const double psnr = 10 * std::log10(1023.0 * 1023.0 / (squared / (double(frames) * width * height * 3)));
            EXPECT_GE(psnr, least) << codec;
        }
        const std::string sound = Shell("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f s16le -");
        ASSERT_EQ(sound.size(), std::size_t(44100) * frames / 24 * 2 * 2) << codec;
        for (std::size_t s = 0; s < sound.size() / 4; s += 97) {
            std::int16_t left;
            std::memcpy(&left, sound.data() + 4 * s, 2);
            ASSERT_EQ(left, std::int16_t(std::int32_t(s * 7) % 20000 - 10000)) << codec << " sample " << s;
        }
    }
}

// Encoders are independent: opening a second movie leaves the first one encoding every frame.
TEST(MovieHostEncoder, TwoMoviesAtOnceKeepEveryFrame) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const CKvString profile =
        Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "Apple ProRes 422") + Key("Fps", "25"));
    CKvMovieHostMovOutput first(CKvString(folder.File("first").c_str()), profile);
    CKvMovieHostMovOutput second(CKvString(folder.File("second").c_str()), profile);
    EXPECT_EQ(first.GetPath(), CKvString(folder.File("first.mov").c_str()));
    CKvString error;
    CKvOutputFrame one = Frame(Picture(0, 64, 32, "00:00:00:00")), two = Frame(Picture(0, 64, 32, "00:00:00:00"));
    ASSERT_TRUE(first.OpenCalibrated(one, 6, nullptr, 0, false, error, nullptr)) << error.GetText();
    ASSERT_TRUE(second.OpenCalibrated(two, 6, nullptr, 0, false, error, nullptr)) << error.GetText();
    for (std::int32_t f = 0; f < 6; ++f)
        for (CKvMovieHostMovOutput* output : {&first, &second}) {
            CKvOutputFrame frame = Frame(Picture(std::uint32_t(f), 64, 32, "00:00:00:00"));
            ASSERT_TRUE(output->WriteFrame(frame, f, error, nullptr)) << error.GetText();
        }
    ASSERT_TRUE(first.CloseIfOpen(error)) << error.GetText();
    ASSERT_TRUE(second.CloseIfOpen(error)) << error.GetText();
    for (const char* name : {"first.mov", "second.mov"})
        EXPECT_NE(Probe(folder.File(name), "v:0", "stream=nb_read_frames").find("nb_read_frames=6"), std::string::npos)
            << name;
}

// A movie closed before its first frame was handed over (a render stopped then): the movie host ends it there and
// then, as a movie without frames, sound or none, instead of never seeing the end.
TEST(MovieHostEncoder, AMovieEndedBeforeItsFirstFrameIsFinishedEmpty) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    for (const char* sound : {"0", "1"}) {
        const std::string path = folder.File(std::string("empty") + sound + ".mov");
        CKvMovieHostMovOutput output(CKvString(path.c_str()),
                                     Profile(Key("EncoderID", "Korvex.Quicktime.3") +
                                             Key("VideoCodecName", "Apple ProRes 422") + Key("EnableAudio", sound)));
        CKvKnownSound tone;
        CKvOutputFrame first = Frame(Picture(0, 64, 32, "00:00:00:00"));
        CKvString error;
        ASSERT_TRUE(output.OpenCalibrated(first, 24, &tone, 0, false, error, nullptr)) << error.GetText();
        EXPECT_TRUE(output.CloseIfOpen(error)) << sound << ": " << error.GetText();
        // FFmpeg's muxer leaves out a track without samples: what stays is a movie that reads, with no picture.
        const std::string probed =
            Shell("ffprobe -v error -show_entries format=format_name:stream=codec_type -of csv=p=0 '" + path + "'");
        EXPECT_NE(probed.find("mov,"), std::string::npos) << sound << ": " << probed;
        EXPECT_EQ(probed.find("video"), std::string::npos) << sound << ": " << probed;
    }
}

// H.264 in two passes: the first pass reports itself as not final, the engine runs the frames again, and the
// movie holds each frame once.
TEST(MovieHostEncoder, TwoPassesRunTheFramesTwiceAndWriteThemOnce) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const std::string path = folder.File("twice.mov");
    CKvMovieHostMovOutput output(CKvString(path.c_str()),
                                 Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "H.264") +
                                         Key("Fps", "24") + Key("MaxPasses", "2") + Key("DataRate", "300")));
    CKvString error;
    int passes = 0;
    ASSERT_TRUE(WriteMovie(output, 10, 128, 72, nullptr, error, &passes)) << error.GetText();
    EXPECT_EQ(passes, 2);
    EXPECT_NE(Probe(path, "v:0", "stream=nb_read_frames").find("nb_read_frames=10"), std::string::npos);
}

// A 29.97 source keeps its time code's counting: drop frame reaches the track's flag, which ffprobe shows as the ';'.
// "TimeCodeVisible" enables the track (ffprobe's default disposition), so that players show it.
TEST(MovieHostEncoder, TheTimeCodeTrackIsDropFrameExactlyWhenTheSourceIs) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    for (const auto& [start, visible] : {std::pair{"01:00:00;00", "1"}, std::pair{"01:00:00:00", "0"}}) {
        const std::string path = folder.File(start[8] == ';' ? "drop.mov" : "nondrop.mov");
        CKvMovieHostMovOutput output(
            CKvString(path.c_str()),
            Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "Uncompressed 10-bit RGB (r210)") +
                    Key("Fps", "29.97") + Key("TimeCodeVisible", visible)));
        CKvString error;
        ASSERT_TRUE(WriteMovie(output, 3, 32, 16, nullptr, error, nullptr, CKvTimeCode::FromFrameText(start, 29.97)))
            << start << ": " << error.GetText();
        const std::string timeCode =
            Shell("ffprobe -v error -show_entries stream_tags=timecode -of default=nw=1 '" + path + "'");
        EXPECT_NE(timeCode.find(std::string("TAG:timecode=") + start + "\n"), std::string::npos) << start << timeCode;
        EXPECT_EQ(Shell("ffprobe -v error -select_streams d -show_entries stream_disposition=default -of csv=p=0 '" +
                        path + "'"),
                  std::string(visible) + "\n")
            << start;
    }
}

// A render of two shots gives each its own source's time code: one time-code sample per run of consecutive codes,
// each as long as its run, while the pictures and the sound stay exactly those of the same movie with one run.
// A drop-frame source keeps its track's flag.
TEST(MovieHostEncoder, EachShotKeepsItsOwnTimeCode) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const auto write = [&folder](const std::string& name, const std::string& fps, const CKvTimeCode& start,
                                 const std::vector<SCut>& cuts) {
        const std::string path = folder.File(name);
        CKvMovieHostMovOutput output(
            CKvString(path.c_str()),
            Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "Uncompressed 10-bit RGB (r210)") +
                    Key("Fps", fps) + Key("TimeCodeVisible", "1") + Key("EnableAudio", "1") +
                    Key("AudioFrequency", "48000")));
        CKvKnownSound sound;
        CKvString error;
        EXPECT_TRUE(WriteMovie(output, 5, 32, 16, &sound, error, nullptr, start, cuts)) << name << error.GetText();
        return path;
    };
    const CKvTimeCode first(1, 0, 0, 0, 24), second(2, 0, 0, 0, 24);
    const std::string cut = write("cut.mov", "24", first, {{2, second}}), whole = write("whole.mov", "24", first, {});
    // The raw samples: big-endian frame numbers of 01:00:00:00 and 02:00:00:00 at 24 frames a second.
    EXPECT_EQ(Shell("ffmpeg -v error -i '" + cut + "' -map 0:d -c copy -f data - | od -An -tx1 | tr -d ' \n'"),
              "000151800002a300");
    EXPECT_EQ(Shell("ffprobe -v error -select_streams d -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                    cut + "'"),
              "0.000000,0.083333\n0.083333,0.125000\n");
    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadMovTimeCodes(CKvString(cut.c_str()), codes, false));
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(std::string(codes[1].FormatFrameText().GetText()), "01:00:00:01");
    EXPECT_EQ(std::string(codes[2].FormatFrameText().GetText()), "02:00:00:00");
    EXPECT_EQ(std::string(codes[4].FormatFrameText().GetText()), "02:00:00:02");
    const auto hashes = [](const std::string& path) {
        return Shell("ffmpeg -v error -i '" + path + "' -map 0:v -map 0:a -f framemd5 - | grep -v '^#'");
    };
    EXPECT_FALSE(hashes(whole).empty());
    EXPECT_EQ(hashes(cut), hashes(whole));

    const std::string drop = write("drop.mov", "29.97", CKvTimeCode::FromFrameText("01:00:00;00", 29.97),
                                   {{3, CKvTimeCode::FromFrameText("02:00:00;00", 29.97)}});
    EXPECT_EQ(
        Shell("ffprobe -v error -select_streams d -show_entries stream_tags=timecode -of default=nw=1 '" + drop + "'"),
        "TAG:timecode=01:00:00;00\n");
    EXPECT_EQ(
        Shell("ffprobe -v error -select_streams d -show_entries stream_disposition=default -of csv=p=0 '" + drop + "'"),
        "1\n");
    EXPECT_EQ(Shell("ffmpeg -v error -i '" + drop + "' -map 0:d -c copy -f data - | od -An -tx1 | tr -d ' \n'"),
              "0001a57400034ae8");
    codes.clear();
    ASSERT_TRUE(ReadMovTimeCodes(CKvString(drop.c_str()), codes, false));
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(std::string(codes[3].FormatFrameText().GetText()), "02:00:00;00");
}

// A codec that the table does not name, or one whose encoder this FFmpeg lacks, is refused with its name; AVI
// in the words its users know.
TEST(MovieHostEncoder, AnUnknownCodecIsRefusedByName) {
    UseStagedMovieHost();
    TempFolder folder;
    const struct {
        std::string keys;
        const char* message;
    } cases[] = {
        {Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "Cinepak"), "\"Cinepak\""},
        {Key("EncoderID", "Korvex.AVI") + Key("CodecName", "Cinepak"),
         "Video CODEC Cinepakis unavailable on this system."},
        {Key("EncoderID", "Korvex.AVI") + Key("CodecName", "Apple ProRes 422"),
         "Video CODEC Apple ProRes 422is unavailable on this system."},
    };
    for (const auto& [keys, message] : cases) {
        CKvMovieHostMovOutput output(CKvString(folder.File("x.mov").c_str()), Profile(keys));
        CKvOutputFrame frame = Frame(Picture(0, 32, 16, "00:00:00:00"));
        CKvString error;
        EXPECT_FALSE(output.OpenCalibrated(frame, 1, nullptr, 0, false, error, nullptr));
        EXPECT_NE(error.Find(message), -1) << error.GetText();
        EXPECT_FALSE(std::filesystem::exists(folder.File("x.mov")));
    }
}

// An AVI profile names its compressor by the description in any letter case; a QuickTime profile's name must
// match byte for byte.
TEST(MovieHostEncoder, AnAviCompressorIsFoundInAnyLetterCase) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    const std::string path = folder.File("full.avi");
    CKvAviOutput output(CKvString(path.c_str()),
                        Profile(Key("EncoderID", "Korvex.AVI.2") + Key("CodecName", "full frames (UNCOMPRESSED)") +
                                Key("FPS", "25") + Key("EnableAudio", "0")));
    CKvString error;
    ASSERT_TRUE(WriteMovie(output, 2, 32, 16, nullptr, error)) << error.GetText();
    const std::string probe = Probe(path, "v:0", "stream=codec_name,nb_read_frames");
    EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=2"), std::string::npos) << probe;

    CKvMovieHostMovOutput quickTime(
        CKvString(folder.File("x.mov").c_str()),
        Profile(Key("EncoderID", "Korvex.Quicktime.3") + Key("VideoCodecName", "apple prores 422")));
    CKvOutputFrame frame = Frame(Picture(0, 32, 16, "00:00:00:00"));
    EXPECT_FALSE(quickTime.OpenCalibrated(frame, 1, nullptr, 0, false, error, nullptr));
}

// A movie host killed in the middle of a movie fails the frame with a message, and no file is left that looks
// like a movie.
TEST(MovieHostEncoder, AKilledMovieHostFailsTheMovieAndLeavesTheEarlierTakeAsItWas) {
    UseStagedMovieHost();
    TempFolder folder;
    const std::string path = folder.File("killed.mov");
    folder.WriteFile("killed.mov", "the take of before");
    CKvMovieHostMovOutput output(CKvString(path.c_str()), Profile(Key("EncoderID", "Korvex.Quicktime.3") +
                                                                  Key("VideoCodecName", "Apple ProRes 422")));
    CKvOutputFrame first = Frame(Picture(0, 64, 32, "00:00:00:00"));
    CKvString error;
    ASSERT_TRUE(output.OpenCalibrated(first, 50, nullptr, 0, false, error, nullptr)) << error.GetText();
    bool failed = false;
    for (std::int32_t f = 0; f < 50 && !failed; ++f) {
        if (f == 10) {
            const pid_t child = output.GetEncoder()->GetConnection()->GetProcessId();
            ASSERT_EQ(kill(child, SIGKILL), 0);
            while (output.GetEncoder()->GetConnection()->IsAlive()) usleep(1000);
        }
        CKvOutputFrame frame = Frame(Picture(std::uint32_t(f), 64, 32, "00:00:00:00"));
        failed = !output.WriteFrame(frame, f, error, nullptr);
    }
    EXPECT_TRUE(failed);
    EXPECT_NE(error.Find("fatal error"), -1) << error.GetText();
    CKvString closing;
    EXPECT_FALSE(output.CloseIfOpen(closing));
    EXPECT_EQ(folder.ReadFile("killed.mov"), "the take of before");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("killed.mov."), std::string::npos) << entry.path();
}

// The writing half of the full-disk test below, run in a fresh process whose file-size limit the movie host it
// starts inherits; in any other run it does nothing. Exits 7 when the movie failed with a message: a run that
// never reached this test exits 0.
TEST(MovieHostEncoder, FullDiskWriterRunByItsParent) {
    const char* path = std::getenv("TINTARA_MOVIE_FULL_DISK");
    if (path == nullptr) GTEST_SKIP() << "the writing half of AFullDiskFailsTheMovieAndLeavesNoFile";
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200'000, 200'000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    UseStagedMovieHost();
    CKvMovieHostMovOutput output(CKvString(path), Profile(Key("EncoderID", "Korvex.Quicktime.3") +
                                                          Key("VideoCodecName", "Uncompressed 10-bit RGB (r210)")));
    CKvString error;
    const bool written = WriteMovie(output, 40, 128, 64, nullptr, error);
    std::_Exit(!written && !error.IsEmpty() ? 7 : 1);
}

TEST(MovieHostEncoder, AFullDiskFailsTheMovieAndLeavesNoFile) {
    TempFolder folder;
    const std::string path = folder.File("full.mov");
    EXPECT_EQ(RunTestInChild("MovieHostEncoder.FullDiskWriterRunByItsParent", "TINTARA_MOVIE_FULL_DISK=" + path), 7)
        << "the writing half did not fail its movie with a message";
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The codec list: codecs in byte order of their names, each with its type; sub-commands in any case; what does
// not parse answers "ERROR".
TEST(MovieHostEncoder, TheCodecListAnswersByIndex) {
    UseStagedMovieHost();
    auto connection = CKvMovieHostConnection::Get();
    std::string reply;
    ASSERT_TRUE(connection->Command("OPEN CODEC LIST 9001", &reply));
    std::istringstream fields(reply);
    std::uint32_t id = 0, count = 0;
    fields >> id >> count;
    EXPECT_EQ(id, 9001u);
    ASSERT_GE(count, 10u);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(connection->Command("codec list 9001 get info " + std::to_string(i), &reply));
        const std::size_t open = reply.find('"'), close = reply.find('"', open + 1);
        ASSERT_NE(close, std::string::npos) << reply;
        names.push_back(reply.substr(open + 1, close - open - 1));
        // Version, revision, least width and height, then whether a data rate holds: only H.264 keeps one, and
        // a page that offered it for another codec would write a rate that nothing honours.
        std::istringstream after(reply.substr(close + 1));
        int skipped = 0, rateLimit = -1;
        after >> skipped >> skipped >> skipped >> skipped >> rateLimit;
        EXPECT_EQ(rateLimit, names.back() == "H.264" ? 1 : 0) << reply;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front();
    EXPECT_NE(std::find(names.begin(), names.end(), "Apple ProRes 422 HQ"), names.end());
    ASSERT_TRUE(connection->Command("CODEC LIST 9001 GET INFO " + std::to_string(count), &reply));
    EXPECT_EQ(reply, "9001 ERROR");
    ASSERT_TRUE(connection->Command("CODEC LIST 9001 GET INFO x", &reply));
    EXPECT_EQ(reply, "9001 ERROR");
    ASSERT_TRUE(connection->Command("CODEC LIST 9001 CAN CONFIGURE 0", &reply));
    EXPECT_EQ(reply, "9001 0");
    // Settings come back as given, always in upper-case hexadecimal; what is no binary text gives none.
    const std::uint8_t settings[] = {0x0A, 0x0B, 0xFF};
    CKvString sixBit;
    sixBit.SetBinary(settings, 3, false);
    const struct {
        std::string given, answer;
    } configured[] = {{"3 0a0bff", "9001 0A0BFF"},
                      {"3 " + sixBit.Str(), "9001 0A0BFF"},
                      {"3 zz", "9001 "},
                      {"3", "9001 "},
                      {"x 0A", "9001 ERROR"}};
    for (const auto& [given, answer] : configured) {
        ASSERT_TRUE(connection->Command("CODEC LIST 9001 CONFIGURE " + given, &reply));
        EXPECT_EQ(reply, answer) << given;
    }
    (void)connection->Command("CLOSE 9001", nullptr);
}

// The main program's proxy reads the same list: every codec with its type, and ProRes 4444 among those that take
// alpha.
TEST(MovieHostEncoder, TheCodecListProxyReadsEveryEntry) {
    UseStagedMovieHost();
    CKvString error;
    auto list = CKvCodecListOoPProxy::Open(error);
    ASSERT_TRUE(list) << error.GetText();
    const std::vector<SKvCodecListEntry> entries = list->GetAll();
    ASSERT_EQ(entries.size(), list->GetCount());
    const auto prores = std::find_if(entries.begin(), entries.end(), [](const SKvCodecListEntry& e) {
        return e.name.Compare("Apple ProRes 4444") == 0;
    });
    ASSERT_NE(prores, entries.end());
    EXPECT_EQ(prores->type, 0x61703468u);  // 'ap4h'
    EXPECT_STREQ(prores->depths.GetText(), "24,32");
    EXPECT_FALSE(list->CanConfigure(prores->component));
    // Each entry says which movies hold it, so that the preset pages offer only what renders.
    const struct {
        const char* name;
        bool mov, avi;
    } containers[] = {{"Apple ProRes 4444", true, false},
                      {"Full Frames (Uncompressed)", false, true},
                      {"Avid DNxHR HQX", true, true}};
    for (const auto& [name, mov, avi] : containers) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const SKvCodecListEntry& e) { return e.name.Compare(name) == 0; });
        ASSERT_NE(entry, entries.end()) << name;
        EXPECT_EQ(entry->mov, mov) << name;
        EXPECT_EQ(entry->avi, avi) << name;
    }
    EXPECT_FALSE(list->GetInfo(list->GetCount()));
}

// The movie host checks a frame's sound against its block: a count past the capacity fails the frame with the
// block's error flag instead of reading past the block.
TEST(MovieHostEncoder, ASoundCountPastTheBlockFailsTheFrame) {
    UseStagedMovieHost();
    TempFolder folder;
    auto connection = CKvMovieHostConnection::Get();
    const std::string reply = OpenProRes(*connection, 9002, folder.File("sound.mov"), Key("EnableAudio", "1"));
    std::istringstream fields(reply);
    std::string id, video, sound;
    std::size_t videoBytes = 0, soundBytes = 0, passes = 0;
    double rate = 0;
    fields >> id >> video >> videoBytes >> passes >> rate >> sound >> soundBytes;
    ASSERT_FALSE(sound.empty()) << reply;
    CKvMovieHostBlock pictures, samples;
    ASSERT_TRUE(pictures.Map(video, videoBytes));
    ASSERT_TRUE(samples.Map(sound, soundBytes));
    std::uint32_t capacity = 0;
    std::memcpy(&capacity, samples.GetData() + 20, 4);
    // Frame 0 goes into the first slot, after the header and the message text; its sample count is the slot's
    // third word.
    const std::uint32_t count = capacity + 1;
    std::memcpy(pictures.GetData() + 96 + 4096 + 8, &count, 4);
    RequestFrame(pictures, 0);
    ASSERT_EQ(AwaitServed(pictures, 0), 0);
    EXPECT_EQ(pictures.GetData()[87], 1);
    EXPECT_EQ(samples.GetData()[29], 1);
    (void)connection->Command("CLOSE 9002", nullptr);
}

// A movie ends once: asked to end again (after a frame that came too late), the movie host neither finishes it a
// second time nor removes what it wrote, and its state still says written.
TEST(MovieHostEncoder, ASecondEndChangesNothing) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    UseStagedMovieHost();
    TempFolder folder;
    auto connection = CKvMovieHostConnection::Get();
    const std::string path = folder.File("ended.mov");
    const std::string reply = OpenProRes(*connection, 9003, path, "");
    std::istringstream fields(reply);
    std::string id, video;
    std::size_t videoBytes = 0;
    fields >> id >> video >> videoBytes;
    CKvMovieHostBlock pictures;
    ASSERT_TRUE(pictures.Map(video, videoBytes)) << reply;
    std::uint32_t slots = 0, slotBytes = 0;
    std::memcpy(&slots, pictures.GetData() + 8, 4);
    std::memcpy(&slotBytes, pictures.GetData() + 12, 4);
    ASSERT_GT(slots, 0u);
    const auto slotOf = [&](std::int32_t frame) {
        return pictures.GetData() + 96 + 4096 + std::size_t(std::uint32_t(frame) % slots) * slotBytes;
    };
    // Two black frames (a zeroed slot is one), then the end.
    for (std::int32_t frame = 0; frame < 2; ++frame) {
        std::memcpy(slotOf(frame), &frame, 4);
        RequestFrame(pictures, frame);
        ASSERT_EQ(AwaitServed(pictures, frame), frame);
    }
    RequestFrame(pictures, -1);
    ASSERT_EQ(AwaitServed(pictures, -1), -1);
    ASSERT_EQ(pictures.GetData()[88], 1) << "written";
    const std::string written = Probe(path, "v:0", "stream=nb_read_frames");
    ASSERT_NE(written.find("nb_read_frames=2"), std::string::npos) << written;
    // A frame after the end is refused, and a second end follows it.
    const std::int32_t late = 2;
    std::memcpy(slotOf(late), &late, 4);
    RequestFrame(pictures, late);
    ASSERT_EQ(AwaitServed(pictures, late), late);
    EXPECT_EQ(pictures.GetData()[87], 1) << "the late frame fails";
    RequestFrame(pictures, -1);
    ASSERT_EQ(AwaitServed(pictures, -1), -1);
    EXPECT_EQ(pictures.GetData()[88], 1) << "still written";
    EXPECT_EQ(Probe(path, "v:0", "stream=nb_read_frames"), written);
    (void)connection->Command("CLOSE 9003", nullptr);
    EXPECT_EQ(Probe(path, "v:0", "stream=nb_read_frames"), written) << "closing keeps it";
}
