#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/PathOps.h"
#include "core/XMLReader.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "formats/PropertyText.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/PanScan.h"
#include "output/OutputEngine.h"
#include "output/OutputRenderer.h"
#include "output/RenderJob.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/Track.h"
#include "timeline/commandline/CommandLineComposition.h"

namespace {

constexpr int kWidth = 16, kHeight = 8, kFrames = 6;

// Frame f of the source: even 10-bit samples (so that halving them is exact) that differ by pixel, channel and frame.
std::uint16_t Sample(int frame, int x, int y, int c) {
    return static_cast<std::uint16_t>(2 * ((frame * 37 + x * 11 + y * 53 + c * 101) % 512));
}

void WriteSource(const TempFolder& folder) {
    for (int frame = 0; frame < kFrames; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = Sample(frame, x, y, c);
        char name[32];
        std::snprintf(name, sizeof name, "in/a.%04d.dpx", 101 + frame);
        std::filesystem::create_directories(folder.File("in"));
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
}

// A 33-point cube that halves every channel: trilinear lookups of a linear map are exact.
void WriteHalvingCube(const std::string& path) {
    std::ofstream cube(path);
    cube << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) cube << r / 64.0 << ' ' << g / 64.0 << ' ' << b / 64.0 << '\n';
}

CKvString Composition(const std::vector<std::string>& words) {
    std::vector<CKvString> arguments{CKvString("Tintara")};
    for (const auto& word : words) arguments.emplace_back(word.c_str());
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> report;
    EXPECT_TRUE(builder.BuildComposition(arguments, text, report, false)) << (report ? report->ToText().GetText() : "");
    return text;
}

std::unique_ptr<CKvEncodingProfile> Preset(const char* name) {
    CKvString text, error;
    EXPECT_TRUE(
        LoadFromFile(text, CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/" + name).c_str()), false));
    return CKvEncodingProfile::Parse(text, error);
}

// Records the callbacks as the job makes them.
class RecordingEngine : public CKvOutputEngine {
public:
    std::atomic<int> started{0}, interrupted{0}, done{0}, progress{0};
    std::vector<int> codes;  // written by one thread at a time here: the job ends at the first error
    std::mutex mutex;

protected:
    void OnStart() override { ++started; }
    void OnError(int code, const CKvString&) override {
        std::lock_guard lock(mutex);
        codes.push_back(code);
    }
    void OnProgress(double, int, bool) override { ++progress; }
    void OnInterrupted() override { ++interrupted; }
    void OnDone() override { ++done; }
};

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Renders the composition to 10-bit DPX twice, with one renderer thread into `stem` + "1/" and with eight into
// `stem` + "8/", each a whole job of every frame.
void RenderWithOneAndEightThreads(const TempFolder& folder, const CKvString& text, const std::string& stem) {
    for (const std::uint32_t threads : {1u, 8u}) {
        RecordingEngine engine;
        CKvOutputJob job;
        job.compositionText = text;
        job.profile = Preset("DPX 10-bit.kepf");
        job.pathTemplate = CKvString(folder.File(stem + std::to_string(threads) + "/f_####.dpx").c_str());
        job.rendererThreads = threads;
        ASSERT_TRUE(engine.Start(std::move(job)));
        ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
        EXPECT_EQ(engine.GetWrittenCount(), kFrames);
        EXPECT_EQ(engine.started, 1);
        EXPECT_EQ(engine.done, 1);
        EXPECT_EQ(engine.progress, kFrames);
    }
}

// The file of frame `frame` that the one-thread render wrote under `stem`, once the eight-thread render's file of
// that frame is found to hold the same pixels (the header holds the time of writing; the pixels start at 2048).
std::string FrameOfBothRenders(const TempFolder& folder, const std::string& stem, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "f_%04d.dpx", frame);
    const std::string one = folder.File(stem + "1/" + name);
    EXPECT_EQ(ReadBytes(one).substr(2048), ReadBytes(folder.File(stem + "8/" + name)).substr(2048))
        << "one thread and eight write the same pixels: " << name;
    return one;
}

// The 10-bit samples of a written frame as oiiotool reads them (it widens 10 bits to 16 by repeating the top
// bits, so the top 10 are the stored code), pixel by pixel: `check` gets x, y and the three codes. The count of
// pixels seen; oiiotool lists every pixel, the black ones too.
int ForEachStoredPixel(const TempFolder& folder, const std::string& file,
                       const std::function<void(int, int, const int*)>& check) {
    const std::string dump = folder.File("dump.txt");
    EXPECT_EQ(std::system(("oiiotool --dumpdata --info '" + file + "' > '" + dump + "'").c_str()), 0);
    std::ifstream lines(dump);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        int x = 0, y = 0, got[3] = {};
        if (std::sscanf(line.c_str(), " Pixel (%d, %d): %d %d %d", &x, &y, &got[0], &got[1], &got[2]) != 5) continue;
        for (int& code : got) code >>= 6;
        check(x, y, got);
        ++checked;
    }
    return checked;
}

// A job of one source sequence through a shipped preset into `out` (a path template below the folder).
CKvOutputJob JobOf(const TempFolder& folder, const std::vector<std::string>& words, const char* preset,
                   const std::string& out) {
    CKvOutputJob job;
    job.compositionText = Composition(words);
    job.profile = Preset(preset);
    job.pathTemplate = CKvString(folder.File(out).c_str());
    return job;
}

}  // namespace

TEST(OutputEngine, ALutGradeReadsBackAsHandComputedAndAnyThreadCountWritesTheSameBytes) {
    TempFolder folder;
    WriteSource(folder);
    WriteHalvingCube(folder.File("half.cube"));
    const CKvString text = Composition({folder.File("in/a.0101.dpx"), "-lut", folder.File("half.cube")});
    RenderWithOneAndEightThreads(folder, text, "out");
    for (int frame = 0; frame < kFrames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.dpx", frame);
        const std::string one = folder.File(std::string("out1/") + name),
                          eight = folder.File(std::string("out8/") + name);
        ASSERT_EQ(ReadBytes(one).size(), ReadBytes(eight).size());
        // The header holds the time of writing; the pixels start at 2048.
        EXPECT_EQ(ReadBytes(one).substr(2048), ReadBytes(eight).substr(2048)) << name;
        // oiiotool prints the samples as a program that we did not write reads them.
        const int checked = ForEachStoredPixel(folder, one, [&](int x, int y, const int* got) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], Sample(frame, x, y, c) / 2) << name << " " << x << "," << y;
        });
        EXPECT_EQ(checked, kWidth * kHeight) << name;
    }
}

TEST(OutputEngine, AnUngradedRenderKeepsTheSourceBitsAndTimeCodeAndTakesEveryStepthFrame) {
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = Composition({folder.File("in/a.0101.dpx")});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    job.rendererThreads = 3;
    job.step = 2;
    job.timeCodeSource = CKvString("source");
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("out")))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f_0000.dpx", "f_0002.dpx", "f_0004.dpx"}));
    for (int frame : {0, 2, 4}) {
        char in[32], out[32];
        std::snprintf(in, sizeof in, "in/a.%04d.dpx", 101 + frame);
        std::snprintf(out, sizeof out, "out/f_%04d.dpx", frame);
        ASSERT_EQ(
            std::system(("oiiotool '" + folder.File(in) + "' '" + folder.File(out) + "' --diff > /dev/null").c_str()),
            0)
            << out;
        const auto read = CKvImageFileIO::Instance().ReadFile(CKvString(folder.File(out).c_str()));
        EXPECT_EQ(read->Channels(), 3u);
    }
}

TEST(OutputEngine, AssetOffsetsShiftWhichSourceFrameEachFrameShows) {
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    CKvOutputJob job = JobOf(folder, {folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx");
    job.in = 0;
    job.out = 3;
    job.assetOffsets = std::pair{2, 0};
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    for (int frame = 0; frame < 3; ++frame) {
        char in[32], out[32];
        std::snprintf(in, sizeof in, "in/a.%04d.dpx", 103 + frame);
        std::snprintf(out, sizeof out, "out/f_%04d.dpx", frame);
        EXPECT_EQ(
            std::system(("oiiotool '" + folder.File(in) + "' '" + folder.File(out) + "' --diff > /dev/null").c_str()),
            0)
            << out << " shows " << in;
    }
}

TEST(OutputEngine, AnEmptyRangeStartsNoJob) {
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = Composition({folder.File("in/a.0101.dpx")});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    job.in = job.out = 2;
    EXPECT_FALSE(engine.Start(std::move(job)));
    EXPECT_EQ(engine.codes, std::vector<int>{-12});
}

TEST(OutputEngine, APausedJobWritesNothingAndAStopEndsIt) {
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    engine.SetPaused(true);
    CKvOutputJob job;
    job.compositionText = Composition({folder.File("in/a.0101.dpx")});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    ASSERT_TRUE(engine.Start(std::move(job)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine.GetWrittenCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
    engine.Stop();
    EXPECT_EQ(engine.Wait(), EKvJobResult::Interrupted);
    EXPECT_EQ(engine.interrupted, 1);
    EXPECT_EQ(engine.done, 1);
}

TEST(OutputEngine, APausedJobGoesOnWhereItStoppedWhenResumed) {
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    engine.SetPaused(true);
    ASSERT_TRUE(engine.Start(JobOf(folder, {folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine.GetWrittenCount(), 0);
    engine.SetPaused(false);
    EXPECT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    EXPECT_EQ(engine.GetWrittenCount(), kFrames);
    EXPECT_EQ(engine.interrupted, 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "out/f_%04d.dpx", frame);
        EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
    }
}

TEST(OutputEngine, TheRenderStartTokensNameTheMomentTheRenderStartedForEveryFrame) {
    TempFolder folder;
    WriteSource(folder);
    const auto clock = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%H_%M_%S", &local);
        return std::string(text);
    };
    RecordingEngine engine;
    engine.SetPaused(true);  // the frames are named more than a second after the start
    const std::string before = clock();
    ASSERT_TRUE(engine.Start(JobOf(folder, {folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf",
                                   "out/{General.RenderStartTime24hrs}/f_####.dpx")));
    const std::string after = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    engine.SetPaused(false);
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("out")))
        folders.push_back(entry.path().filename().string());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0] == before || folders[0] == after)
        << folders[0] << " started between " << before << " and " << after;
    for (int frame = 0; frame < kFrames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.dpx", frame);
        EXPECT_TRUE(std::filesystem::exists(folder.File("out/" + folders[0] + name))) << name;
    }
}

TEST(OutputEngine, AnUnwritableFolderFailsTheJobNamingIt) {
    TempFolder folder;
    WriteSource(folder);
    folder.WriteFile("blocked", "a file where the folder should be");
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = Composition({folder.File("in/a.0101.dpx")});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString(folder.File("blocked/f_####.dpx").c_str());
    job.rendererThreads = 4;
    ASSERT_TRUE(engine.Start(std::move(job)));
    EXPECT_EQ(engine.Wait(), EKvJobResult::Failed);
    EXPECT_NE(engine.GetFirstError().Find(folder.File("blocked/").c_str()), -1) << engine.GetFirstError().GetText();
    EXPECT_EQ(engine.codes, std::vector<int>{-8});
    EXPECT_EQ(engine.done, 1);
}

TEST(OutputEngine, AnUnreadableSourceFrameFailsTheJobNamingItAndLeavesNoFileInItsPlace) {
    TempFolder folder;
    WriteSource(folder);
    const std::string broken = folder.File("in/a.0104.dpx");  // timeline frame 3
    std::filesystem::resize_file(broken, 300);                // cut inside the header
    RecordingEngine engine;
    CKvOutputJob job = JobOf(folder, {folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx");
    job.rendererThreads = 4;
    ASSERT_TRUE(engine.Start(std::move(job)));
    EXPECT_EQ(engine.Wait(), EKvJobResult::Failed);
    const CKvString error = engine.GetFirstError();
    EXPECT_NE(error.Find("frame 3"), -1) << error.GetText();
    EXPECT_NE(error.Find(broken.c_str()), -1) << error.GetText();
    EXPECT_EQ(engine.done, 1);
    // Frames before the hole may be written, each whole; nothing stands under the name of the hole or after it.
    const std::string out = folder.File("out");
    const auto whole = std::filesystem::file_size(folder.File("in/a.0101.dpx"));
    if (std::filesystem::exists(out))
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "f_0000.dpx" || name == "f_0001.dpx" || name == "f_0002.dpx") << name;
            EXPECT_EQ(entry.file_size(), whole) << name;
        }
}

TEST(OutputEngine, TheTimelinesFrameRateReachesEveryProfileMoviesToo) {
    TempFolder folder;
    WriteSource(folder);
    const struct {
        const char* profile;
        EKvJobResult result;
    } cases[] = {
        {"<EncodingProfile>\n<EncoderID>\"Korvex.FrameSequence.2\"</EncoderID>\n<ConverterName>\"SMPTE DPX\""
         "</ConverterName>\n</EncodingProfile>\n",
         EKvJobResult::Done},
        // No movie output is built here, so the job fails at its first frame; the rate is set by then.
        {"<EncodingProfile>\n<EncoderID>\"Korvex.Quicktime.3\"</EncoderID>\n</EncodingProfile>\n",
         EKvJobResult::Failed},
    };
    for (const auto& c : cases) {
        RecordingEngine engine;
        CKvOutputJob job = JobOf(folder, {"-f25", folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx");
        CKvString error;
        job.profile = CKvEncodingProfile::Parse(CKvString(c.profile), error);
        ASSERT_TRUE(job.profile) << error.GetText();
        CKvEncodingProfile* profile = job.profile.get();  // the engine keeps it until the next job
        ASSERT_TRUE(engine.Start(std::move(job)));
        EXPECT_EQ(engine.Wait(), c.result) << engine.GetFirstError().GetText();
        EXPECT_EQ(profile->GetSettings().GetDouble(CKvString("FPS"), 0), 25.0) << c.profile;
    }
}

TEST(OutputEngine, TheAleLogListsEachClipWithItsFileAndSourceTimeCodes) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    const struct {
        const char* stem;
        const char* timeCode;
    } sources[] = {{"a", "01:00:00:%02d"}, {"b", "02:00:00:%02d"}};
    for (const auto& source : sources)
        for (int frame = 0; frame < 3; ++frame) {
            CKvStillImage image;
            ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
            std::fill(image.Samples().begin(), image.Samples().end(), 512);
            char code[16], name[32];
            std::snprintf(code, sizeof code, source.timeCode, 10 + frame);
            kvproperty::SetText(image, "Src.TimeCode", code);
            std::snprintf(name, sizeof name, "in/%s.%04d.dpx", source.stem, 1 + frame);
            CKvString error;
            ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
        }
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText =
        Composition({"L[", "Q[", folder.File("in/a.0001.dpx"), "]Q", "Q[", folder.File("in/b.0001.dpx"), "]Q", "]L"});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/{Src.FileName}/f_####.dpx").c_str());
    job.timeCodeSource = CKvString("source");
    job.writeAle = true;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    // The log goes to the folder above the one that a token names.
    const std::string path = engine.GetAlePath().GetText();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.File("out")));
    const std::string a = folder.File("out/a.0001.dpx/f_0000.dpx"), b = folder.File("out/b.0001.dpx/f_0003.dpx");
    EXPECT_EQ(
        ReadBytes(path),
        "Heading\r\nFIELD_DELIM\tTABS\r\nVIDEO_FORMAT\t1080\r\nFPS\t24\r\n\r\nColumn\r\nName\tTracks\tStart\tEnd\t"
        "Filename\r\n\r\nData\r\nf_0000.dpx\tV\t01:00:00:10\t01:00:00:13\t" +
            a + "\r\nf_0003.dpx\tV\t02:00:00:10\t02:00:00:13\t" + b + "\r\n");
    // A later job without the log has none to show.
    ASSERT_TRUE(engine.Start(JobOf(folder, {folder.File("in/a.0001.dpx")}, "DPX 10-bit.kepf", "again/f_####.dpx")));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    EXPECT_TRUE(engine.GetAlePath().IsEmpty()) << engine.GetAlePath().GetText();
}

TEST(OutputEngine, TheFramingSetsTheSizeOfTheWrittenFrames) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 0; frame < 2; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(32, 16, 3, 10));
        std::fill(image.Samples().begin(), image.Samples().end(), 600);
        char name[32];
        std::snprintf(name, sizeof name, "in/c.%04d.dpx", 1 + frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
    auto framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->resample.SetWidth(50, true);
    framing->resample.SetHeight(50, true);
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = Composition({folder.File("in/c.0001.dpx")});
    job.profile = Preset("DPX 16-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    job.framing = framing;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    const auto read = CKvImageFileIO::Instance().ReadFile(CKvString(folder.File("out/f_0000.dpx").c_str()));
    EXPECT_EQ(read->Width(), 16u);
    EXPECT_EQ(read->Height(), 8u);
    // A flat picture stays flat inside: 600 of 1023 in 16 bits.
    EXPECT_NEAR(read->Row(4)[3 * 8], 600.0 * 65535 / 1023, 2.0);
}

TEST(RenderJob, RunsTheDialogsJobAtItsProxySizeAndReportsItsProgress) {
    TempFolder folder;
    WriteSource(folder);
    struct Statuses : IKvRenderJobListener {
        std::mutex mutex;
        std::vector<std::string> lines;
        void OnStatus(const CKvString& text) override {
            std::lock_guard lock(mutex);
            lines.emplace_back(text.GetText());
        }
    } statuses;
    CKvRenderJobSettings settings;
    settings.compositionText = Composition({folder.File("in/a.0101.dpx")});
    CKvString profile;
    ASSERT_TRUE(LoadFromFile(
        profile, CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 16-bit.kepf").c_str()), false));
    settings.profileText = profile;
    settings.outputTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    settings.proxyIndex = 1;
    settings.threads = 2;
    CKvRenderJob job(&statuses);
    ASSERT_TRUE(job.Start(settings));
    ASSERT_EQ(job.Wait(), EKvJobResult::Done) << job.GetFirstError().GetText();
    EXPECT_EQ(job.GetWrittenCount(), kFrames);
    const auto read = CKvImageFileIO::Instance().ReadFile(CKvString(folder.File("out/f_0005.dpx").c_str()));
    EXPECT_EQ(read->Width(), kWidth / 2u);
    EXPECT_EQ(read->Height(), kHeight / 2u);
    ASSERT_GE(statuses.lines.size(), 3u);
    EXPECT_EQ(statuses.lines.front(), "Rendering: 0% (6 frames total)");
    // The last progress line carries the six timings of its frame after a "|" each: load, insert into the cache,
    // wait for the cache, render, wait for the writer, write.
    const std::string last = statuses.lines[statuses.lines.size() - 2];
    ASSERT_EQ(last.rfind("Rendering: 100% (6 frames total)|", 0), 0u) << last;
    double timings[6] = {};
    char end = 0;
    ASSERT_EQ(std::sscanf(last.c_str() + last.find('|'), "|%lf|%lf|%lf|%lf|%lf|%lf%c", &timings[0], &timings[1],
                          &timings[2], &timings[3], &timings[4], &timings[5], &end),
              6)
        << last;
    for (const double t : timings) EXPECT_GE(t, 0) << last;
    EXPECT_GT(timings[0], 0) << "a frame was loaded: " << last;
    EXPECT_GT(timings[3], 0) << "a frame was scaled for the proxy: " << last;
    EXPECT_EQ(statuses.lines.back(), "Done");

    CKvRenderJob refused(&statuses);
    settings.profileText = CKvString("<EncodingProfile>");
    EXPECT_FALSE(refused.Start(settings));
    EXPECT_EQ(statuses.lines.back(), "This is not a valid Encoder Profile - bad format");
}

namespace {

// A flat grey source of `frames` 64 x 32 10-bit frames, "in/g.0001.dpx" on, with time codes from 01:00:00:00.
void WriteFlatSource(const TempFolder& folder, int frames) {
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 0; frame < frames; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(64, 32, 3, 10));
        std::fill(image.Samples().begin(), image.Samples().end(), 400);
        char code[16], name[32];
        std::snprintf(code, sizeof code, "01:00:00:%02d", frame);
        kvproperty::SetText(image, "Src.TimeCode", code);
        std::snprintf(name, sizeof name, "in/g.%04d.dpx", 1 + frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
}

// Samples of a written frame that differ from the flat grey, in 16 bits (400 of 1023).
int MarkedSamples(const std::string& path) {
    const auto read = CKvImageFileIO::Instance().ReadFile(CKvString(path.c_str()));
    EXPECT_TRUE(read) << path;
    if (!read) return -1;
    int marked = 0;
    for (const std::uint16_t sample : read->Samples()) marked += std::abs(sample - 400.0 * 65535 / 1023) > 2;
    return marked;
}

}  // namespace

TEST(OutputEngine, ABurnInShowsOnTheFirstFramesOfEachClipOnlyWhenFlashed) {
    TempFolder folder;
    WriteFlatSource(folder, 4);
    for (const int flash : {0, 2}) {
        auto burnIn = std::make_unique<CKvBurnInTemplate>();
        burnIn->width = 64;
        burnIn->height = 32;
        CKvAnnotationDrawing text(2, 2, CKvString("{Src.TimeCode}"));
        text.horizontalAnchor = 0;
        text.verticalAnchor = 3;
        text.textSize = 10;
        burnIn->note.textNotes.push_back(text);
        RecordingEngine engine;
        CKvOutputJob job;
        job.compositionText = Composition({folder.File("in/g.0001.dpx")});
        job.profile = Preset("DPX 16-bit.kepf");
        const std::string out = "out" + std::to_string(flash) + "/";
        job.pathTemplate = CKvString(folder.File(out + "f_####.dpx").c_str());
        job.burnIn = std::move(burnIn);
        job.flashBurnInFrames = flash;
        job.rendererThreads = 2;
        ASSERT_TRUE(engine.Start(std::move(job)));
        ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
        for (int frame = 0; frame < 4; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "f_%04d.dpx", frame);
            const int marked = MarkedSamples(folder.File(out + name));
            if (flash == 0 || frame < flash)
                EXPECT_GT(marked, 60) << "the time code is burnt in: " << out << name;
            else
                EXPECT_EQ(marked, 0) << "past the flash frames: " << out << name;
        }
    }
}

TEST(OutputEngine, StereoModesCombineTheEyesOfAStereoTimeline) {
    TempFolder folder;
    WriteFlatSource(folder, 2);
    const struct {
        std::uint32_t mode;
        std::uint32_t width, height;
    } cases[] = {{0, 64, 32}, {5, 64, 40}, {6, 64, 32}, {7, 64, 32}};
    for (const auto& [mode, width, height] : cases) {
        RecordingEngine engine;
        CKvOutputJob job;
        job.compositionText = Composition({"-stereo", folder.File("in/g.0001.dpx")});
        job.profile = Preset("DPX 16-bit.kepf");
        job.profile->GetSettings().Set(CKvString("StereoMode"), mode);
        const std::string out = "out" + std::to_string(mode) + "/";
        job.pathTemplate = CKvString(folder.File(out + "f_####.dpx").c_str());
        ASSERT_TRUE(engine.Start(std::move(job)));
        ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << mode << ": " << engine.GetFirstError().GetText();
        const auto read = CKvImageFileIO::Instance().ReadFile(CKvString(folder.File(out + "f_0001.dpx").c_str()));
        ASSERT_TRUE(read) << mode;
        EXPECT_EQ(read->Width(), width) << mode;
        EXPECT_EQ(read->Height(), height) << "M-Scope keeps 8 / 6 of the height: " << mode;
        // Both eyes show the same grey, so every combination keeps it.
        EXPECT_EQ(MarkedSamples(folder.File(out + "f_0001.dpx")), 0) << mode;
    }
}

TEST(OutputEngine, TakesRenderEachKeyframeGroupIntoItsFolderBesideAFlexLog) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 1; frame <= 48; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
        std::fill(image.Samples().begin(), image.Samples().end(), 300);
        char name[32];
        std::snprintf(name, sizeof name, "in/t.%04d.dpx", frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
    const auto reelFile = [&](const char* secondUid) {
        folder.WriteFile("in/t.#.dpx.reel", std::string("<MetaData>\n  <Frame1>\n    <Keyframe>\"1\"</Keyframe>\n"
                                                        "    <TakeUID>\"12\"</TakeUID>\n  </Frame1>\n"
                                                        "  <Frame21>\n    <Keyframe>\"1\"</Keyframe>\n"
                                                        "    <TakeUID>\"") +
                                                secondUid + "\"</TakeUID>\n  </Frame21>\n</MetaData>\n");
    };
    reelFile("13");
    RecordingEngine engine;
    CKvOutputJob job = JobOf(folder, {folder.File("in/t.0001.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx");
    job.takesMode = 2;
    job.rendererThreads = 3;
    std::filesystem::create_directories(folder.File("out"));
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    // Keyframes at entries 0 and 20 of a 48-frame clip: takes of 20 and 28 frames, each in its UID's folder,
    // numbered by timeline frame.
    for (const auto& [uid, first, count] : {std::tuple{"0012", 0, 20}, std::tuple{"0013", 20, 28}}) {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File(std::string("out/") + uid))) {
            ++files;
            const int number = std::stoi(entry.path().stem().string().substr(2));
            EXPECT_GE(number, first) << entry.path();
            EXPECT_LT(number, first + count) << entry.path();
        }
        EXPECT_EQ(files, count) << uid;
    }
    // The records as the log's columns give them; no film facts in these frames: two blanks of gauge, five of
    // manufacturer, an empty footage.
    EXPECT_EQ(ReadBytes(folder.File("out/f_####.flx")),
              "000 Manufacturer Korvex     No.     Equip Tintara    Version 2007     FLEx 1005\r\n\r\n"
              "100 Edit 0012 to V           Field A1 HD24 Split             Delay\r\n"
              "201 IMAGE    24.00 0012     000000001 000000020 Key        000000+00 p \r\n"
              "110 Scene          Take          Cam Roll          Sound          00:00:00:00.0\r\n"
              "300 VTR-1 Assemble  0012     At 00:00:00:01.0 For 00:00:00:20.0 Using          \r\n\r\n"
              "100 Edit 0013 to V           Field A1 HD24 Split             Delay\r\n"
              "201 IMAGE    24.00 0013     000000021 000000028 Key        000000+00 p \r\n"
              "110 Scene          Take          Cam Roll          Sound          00:00:00:00.0\r\n"
              "300 VTR-1 Assemble  0013     At 00:00:00:21.0 For 00:00:01:04.0 Using          \r\n\r\n");

    // Without take UIDs in the reel, the timeline numbers the takes; takes mode 1 keeps the job's folder.
    folder.WriteFile("in/t.#.dpx.reel",
                     "<MetaData>\n  <Frame21>\n    <Keyframe>\"1\"</Keyframe>\n  </Frame21>\n"
                     "</MetaData>\n");
    RecordingEngine numbered;
    CKvOutputJob again = JobOf(folder, {folder.File("in/t.0001.dpx")}, "DPX 10-bit.kepf", "again/f_####.dpx");
    again.takesMode = 1;
    std::filesystem::create_directories(folder.File("again"));
    ASSERT_TRUE(numbered.Start(std::move(again)));
    ASSERT_EQ(numbered.Wait(), EKvJobResult::Done) << numbered.GetFirstError().GetText();
    EXPECT_EQ(numbered.GetWrittenCount(), 48);
    EXPECT_TRUE(std::filesystem::exists(folder.File("again/f_0047.dpx")));
    const std::string log = ReadBytes(folder.File("again/f_####.flx"));
    EXPECT_NE(log.find("100 Edit 0001 to V"), std::string::npos) << log;
    EXPECT_NE(log.find("201 IMAGE    24.00 0002     000000021 000000028"), std::string::npos) << log;
}

TEST(OutputEngine, ADissolveBetweenTwoTracksReadsBackAsTheHandComputedMix) {
    // Track A below, a fade over the whole length above it, track B on top: frame f mixes B into A by
    // t = (f + 0.5) / 6, the middle of the frame within the transition.
    TempFolder folder;
    WriteSource(folder);
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 0; frame < kFrames; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    image.Row(y)[3 * x + c] = static_cast<std::uint16_t>(1022 - Sample(frame, x, y, c));
        char name[32];
        std::snprintf(name, sizeof name, "in/b.%04d.dpx", 101 + frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
    CKvString text = Composition({"L[", folder.File("in/a.0101.dpx"), "]L", "L[", folder.File("in/b.0101.dpx"), "]L"});
    {
        // The fade goes between the two shot tracks.
        auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
        std::unique_ptr<CKvError> report;
        ASSERT_TRUE(composition->Load(text, true, report));
        CKvTimeline* timeline = composition->GetTimeline(0);
        ASSERT_TRUE(timeline);
        ASSERT_EQ(timeline->GetTrackCount(), 2);
        auto operators = std::make_unique<CKvTrack>(EKvClipKind::Operator);
        CKvXMLReader reader;
        ASSERT_TRUE(reader.Open(CKvString("<operator>\n  <operator>\"BuiltIn.Fade\"</operator>\n"
                                          "  <envelope>\"linear up\"</envelope>\n"
                                          "  <operatorafter>\"BuiltIn.BlendForeground\"</operatorafter>\n"
                                          "  <envelopeafter>\"constant down\"</envelopeafter>\n"
                                          "  <timelineposition>\"0\"</timelineposition>\n"
                                          "  <duration>\"6\"</duration>\n</operator>\n"),
                                false));
        ASSERT_FALSE(reader.NextElement());
        std::unique_ptr<CKvError> error;
        auto fade = CKvOperatorClip::ReadXml(reader, error);
        ASSERT_TRUE(fade) << (error ? error->GetMessage().GetText() : "");
        operators->InsertClip(0, std::move(fade));
        ASSERT_TRUE(timeline->InsertTrackAfter(std::move(operators), timeline->GetTrack(0)) == nullptr);
        // Save appends: the text becomes the edited composition alone.
        CKvString saved;
        composition->Save(saved);
        text = saved;
    }
    {
        CKvOutputRenderer renderer(CKvRendererOptions{});
        CKvString error;
        ASSERT_TRUE(renderer.Load(text, error));
        const CKvRenderedFrame rendered = renderer.Render(2, error);
        ASSERT_TRUE(rendered.picture) << error.GetText();
        // Frame 2 of the six: B at 2.5 / 6 over A.
        const CKvString string = rendered.picture->GetMetadata().GetString(CKvString("Internal.CompositionString"));
        EXPECT_NE(string.Find("b.0103.dpx::RGBOnly::{0,32f}|*fade! 0.416666666666667"), -1) << string.GetText();
    }
    RenderWithOneAndEightThreads(folder, text, "mix");
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string one = FrameOfBothRenders(folder, "mix", frame);
        const std::string name = std::filesystem::path(one).filename();
        const double t = (frame + 0.5) / 6;
        const int checked = ForEachStoredPixel(folder, one, [&](int x, int y, const int* got) {
            for (int c = 0; c < 3; ++c) {
                const double a = Sample(frame, x, y, c), b = 1022 - a;
                const double mixed = a * (1 - t) + b * t;  // in 10-bit codes; one code of rounding either way
                EXPECT_NEAR(got[c], mixed, 1.0) << name << " " << x << "," << y << " c" << c;
            }
        });
        EXPECT_EQ(checked, kWidth * kHeight) << name;
    }
}

TEST(OutputEngine, AMaskedGradeUnderAPanAndScanReadsBackAsHandComputed) {
    // Over the shot: a hard mask of the left half, a grading that doubles the picture inside it, and a pan and
    // scan two pixels to the right. Output pixel (x, y) is source (x − 2, y), doubled (and clipped) where x − 2
    // lies in the left half, black where it lies outside the picture.
    TempFolder folder;
    WriteSource(folder);
    CKvString text = Composition({folder.File("in/a.0101.dpx")});
    {
        auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
        std::unique_ptr<CKvError> report;
        ASSERT_TRUE(composition->Load(text, true, report));
        CKvTimeline& timeline = *composition->GetTimeline(0);
        auto mask = MakeRef<CKvMask>();
        CKvMaskContour contour(CKvString("left"));
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {8.0, 0.0}, {8.0, 8.0}, {0.0, 8.0}})
            contour.AddPoint({x, y, 0}, 0);
        mask->Edit().contours.push_back(std::move(contour));
        timeline.GetTrack(timeline.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Mask)))
            ->InsertClip(0, std::make_unique<CKvMaskClip>(0, kFrames, mask));
        auto grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("GainOffset"));
        for (const char* name : {"gain.r", "gain.g", "gain.b"})
            (void)layer->SetNumber(CKvString(name), 1.0, CKvString("0"));
        layer->SetVectorMask(1);
        (void)grading->AddLayer(std::move(layer));
        timeline.GetTrack(timeline.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Grading)))
            ->InsertClip(0,
                         std::make_unique<CKvGradingClip>(0, kFrames, MakeRef<CKvKeyframedGrading>(grading), nullptr));
        auto panScan = MakeRef<CKvPanScan>(0);
        panScan->SetValueAtCurrent(CKvPanScan::PanX, 2);
        timeline.GetTrack(timeline.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::PanScan)))
            ->InsertClip(0, std::make_unique<CKvPanScanClip>(panScan, nullptr));
        CKvString saved;
        composition->Save(saved);
        text = saved;
    }
    RenderWithOneAndEightThreads(folder, text, "graded");
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string one = FrameOfBothRenders(folder, "graded", frame);
        const std::string name = std::filesystem::path(one).filename();
        const int checked = ForEachStoredPixel(folder, one, [&](int x, int y, const int* got) {
            const int sx = x - 2;
            for (int c = 0; c < 3; ++c) {
                const int source = sx < 0 ? 0 : Sample(frame, sx, y, c);
                EXPECT_EQ(got[c], sx >= 0 && sx < 8 ? std::min(1023, 2 * source) : source)
                    << name << " " << x << "," << y << " c" << c;
            }
        });
        EXPECT_EQ(checked, kWidth * kHeight) << name;
    }
}

TEST(OutputEngine, AnUngradedDpxComesOutWithItsPixelsAndItsSourceTimeCode) {
    TempFolder folder;
    WriteFlatSource(folder, 3);
    RecordingEngine engine;
    CKvOutputJob job = JobOf(folder, {folder.File("in/g.0001.dpx")}, "DPX 10-bit.kepf", "out/f_####.dpx");
    job.timeCodeSource = CKvString("source");
    job.rendererThreads = 2;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    for (int frame = 0; frame < 3; ++frame) {
        char in[32], out[32], code[16];
        std::snprintf(in, sizeof in, "in/g.%04d.dpx", 1 + frame);
        std::snprintf(out, sizeof out, "out/f_%04d.dpx", frame);
        std::snprintf(code, sizeof code, "01:00:00:%02d", frame);
        ASSERT_EQ(
            std::system(("oiiotool '" + folder.File(in) + "' '" + folder.File(out) + "' --diff > /dev/null").c_str()),
            0)
            << out;
        // oiiotool reads the header's time code as a program that we did not write reads it.
        const std::string info = folder.File("info.txt");
        ASSERT_EQ(std::system(("oiiotool --info -v '" + folder.File(out) + "' > '" + info + "'").c_str()), 0);
        EXPECT_NE(ReadBytes(info).find(std::string("smpte:TimeCode: ") + code), std::string::npos)
            << out << ": " << ReadBytes(info);
    }
}
