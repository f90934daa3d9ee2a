// The output engine on a small source: LUT grades, threads, ranges, pauses and stops, failures, tokens, logs and
// framing, and the render dialog's job.
#include <cmath>

#include "OutputEngineSupport.h"
#include "support/ChildTest.h"
#include "support/Shell.h"

using namespace output_engine_test;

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

TEST(OutputEngine, ASteppedSequenceNumbersEachFrameByItsDistanceFromTheFirst) {
    // Every second frame of six: the numbers step as the frames do, wherever the first number comes from.
    const struct {
        bool absolute;
        std::int32_t explicitStart, offset;
        std::vector<std::string> names;
    } cases[] = {
        {true, -1, 0, {"f_0000.dpx", "f_0002.dpx", "f_0004.dpx"}},
        {false, -1, 10, {"f_1011.dpx", "f_1013.dpx", "f_1015.dpx"}},
        {false, 5, 0, {"f_0005.dpx", "f_0007.dpx", "f_0009.dpx"}},
    };
    TempFolder folder;
    WriteSource(folder);
    int round = 0;
    for (const auto& c : cases) {
        const std::string out = "out" + std::to_string(round++);
        RecordingEngine engine;
        CKvOutputJob job = JobOf(folder, {folder.File("in/a.0101.dpx")}, "DPX 10-bit.kepf", out + "/f_####.dpx");
        job.profile->GetSettings().Set(CKvString("AbsNumbering"), c.absolute);
        job.profile->GetSettings().Set(CKvString("StartFrame"), 1001);
        job.explicitStartNumber = c.explicitStart;
        job.frameNumberOffset = c.offset;
        job.step = 2;
        job.rendererThreads = 2;
        ASSERT_TRUE(engine.Start(std::move(job)));
        ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File(out)))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << out;
    }
}

TEST(OutputEngine, AFrameThatWouldReplaceAnEarlierFrameOfTheRenderFailsTheJob) {
    // The same shot twice, named by its source frame number alone: the second shot's first frame meets the first's.
    TempFolder folder;
    WriteSource(folder);
    RecordingEngine engine;
    ASSERT_TRUE(engine.Start(
        JobOf(folder, {"L[", "Q[", folder.File("in/a.0101.dpx"), "]Q", "Q[", folder.File("in/a.0101.dpx"), "]Q", "]L"},
              "DPX 10-bit.kepf", "out/f_{Src.FrameNumber}.dpx")));
    EXPECT_EQ(engine.Wait(), EKvJobResult::Failed);
    EXPECT_EQ(engine.GetFirstError().Str(),
              "Could not write frame 6 (" + folder.File("out/f_101.dpx") + " holds frame 0 of this render)\n");
    EXPECT_EQ(engine.GetWrittenCount(), kFrames);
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

TEST(OutputEngine, AMovieStoppedMidwaySaysHowMuchOfItWasWritten) {
    // Stopped once two frames of six are written: the movie closes, and the job tells what it holds.
    struct StopAfterTwo : RecordingEngine {
        std::vector<std::string> texts;
        void OnError(int code, const CKvString& text) override {
            RecordingEngine::OnError(code, text);
            texts.emplace_back(text.GetText());
        }
        void OnProgress(double, int, bool) override {
            if (++progress == 2) Stop();
        }
    };
    TempFolder folder;
    WriteSource(folder);
    StopAfterTwo engine;
    ASSERT_TRUE(engine.Start(JobOf(folder, {folder.File("in/a.0101.dpx")}, "KHSS.kepf", "out/m.khss")));
    EXPECT_EQ(engine.Wait(), EKvJobResult::Interrupted);
    EXPECT_EQ(engine.interrupted, 1);
    EXPECT_EQ(engine.done, 1);
    EXPECT_EQ(engine.codes, std::vector<int>{-19});
    EXPECT_EQ(engine.texts, std::vector<std::string>{"Non-fatal error while finishing the output (" +
                                                     folder.File("out/m.khss") + " holds 2 of its 6 images)\n"});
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
    // A moment within the start, which a loaded machine may spread over seconds; past midnight the clock begins
    // again.
    const bool within =
        before <= after ? before <= folders[0] && folders[0] <= after : before <= folders[0] || folders[0] <= after;
    EXPECT_TRUE(within) << folders[0] << " started between " << before << " and " << after;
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

// The rendering half of the full-disk test below, run by it in a fresh process of this program with
// TINTARA_FULL_DISK_JOB set to its folder; in any other run it does nothing. It leaves the job's error in
// "error.txt" there.
TEST(OutputEngine, FullDiskRenderRunByItsParent) {
    const char* base = std::getenv("TINTARA_FULL_DISK_JOB");
    if (base == nullptr) GTEST_SKIP() << "the rendering half of AFullDiskNamesTheFrameWhoseFileFailed";
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8000, 8000};  // a 16 x 8 10-bit DPX fits, one of 64 x 48 does not
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string folder = base;
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText =
        Composition({"L[", "Q[", folder + "in/a.0101.dpx", "]Q", "Q[", folder + "in/big.0001.dpx", "]Q", "]L"});
    job.profile = Preset("DPX 10-bit.kepf");
    job.pathTemplate = CKvString((folder + "out/f_####.dpx").c_str());
    job.in = 4;  // the last two small frames, then the large ones
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Failed);
    std::ofstream(folder + "error.txt") << engine.GetFirstError().GetText();
}

// A frame whose file the full disk cut short fails the job after later frames were handed on: the error names
// that frame, with its file.
TEST(OutputEngine, AFullDiskNamesTheFrameWhoseFileFailed) {
    TempFolder folder;
    WriteSource(folder);
    for (int frame = 0; frame < 6; ++frame)
        WriteFlatDpx(folder, "in/big.000" + std::to_string(1 + frame) + ".dpx", 64, 48, 512);
    ASSERT_EQ(RunTestInChild("OutputEngine.FullDiskRenderRunByItsParent", "TINTARA_FULL_DISK_JOB=" + folder.Path()), 0);
    const std::string error = ReadBytes(folder.File("error.txt"));
    int frame = -1;
    ASSERT_EQ(std::sscanf(error.c_str(), "Could not write frame %d (", &frame), 1) << error;
    char file[32];
    std::snprintf(file, sizeof file, "out/f_%04d.dpx", frame);
    EXPECT_GE(frame, 6) << error;
    EXPECT_NE(error.find(folder.File(file) + ": File too large)"), std::string::npos) << error;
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
        // No movie host runs beside the tests, so the job fails at its first frame; the rate is set by then.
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

// A DPX header's drop-frame time code reads as "hh:mm:ss;ff". A 29.97 drop-frame source keeps its time codes in the
// log, its end counted on over the labels that drop frame skips, and in the movie's time-code track; a non-drop
// source beside it stays non-drop.
TEST(OutputEngine, ADropFrameSourceKeepsItsTimeCodesInTheAleLogAndTheMovie) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    const struct {
        const char* stem;
        const char* timeCodes[3];
    } sources[] = {{"df", {"00:00:59;28", "00:00:59;29", "00:01:00;02"}},
                   {"nd", {"00:00:59:28", "00:00:59:29", "00:01:00:00"}}};
    for (const auto& source : sources)
        for (int frame = 0; frame < 3; ++frame) {
            CKvStillImage image;
            ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
            std::fill(image.Samples().begin(), image.Samples().end(), 512);
            kvproperty::SetText(image, "Src.TimeCode", source.timeCodes[frame]);
            char name[32];
            std::snprintf(name, sizeof name, "in/%s.%04d.dpx", source.stem, 1 + frame);
            CKvString error;
            ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
        }
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = Composition(
        {"-f29.97", "L[", "Q[", folder.File("in/df.0001.dpx"), "]Q", "Q[", folder.File("in/nd.0001.dpx"), "]Q", "]L"});
    CKvString error;
    job.profile = CKvEncodingProfile::Parse(CKvString("<EncodingProfile>\n<EncoderID>\"Korvex.Quicktime.Internal\""
                                                      "</EncoderID>\n<VideoCodecName>\"AJA Kona 10-bit RGB\""
                                                      "</VideoCodecName>\n</EncodingProfile>\n"),
                                            error);
    ASSERT_TRUE(job.profile) << error.GetText();
    job.pathTemplate = CKvString(folder.File("out/reel.mov").c_str());
    job.timeCodeSource = CKvString("source");
    job.writeAle = true;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    const std::string movie = folder.File("out/reel.mov");
    EXPECT_EQ(ReadBytes(engine.GetAlePath().GetText()),
              "Heading\r\nFIELD_DELIM\tTABS\r\nVIDEO_FORMAT\t1080\r\nFPS\t29.97\r\n\r\nColumn\r\nName\tTracks\tStart\t"
              "End\tFilename\r\n\r\nData\r\nreel.mov\tV\t00:00:59:28\t00:01:00:03\t" +
                  movie + "\r\nreel.mov\tV\t00:00:59:28\t00:01:00:01\t" + movie + "\r\n");
    // The track starts at the first frame's time code, and ffprobe writes drop frame with its ';'.
    EXPECT_EQ(
        Shell("ffprobe -v error -select_streams v:0 -show_entries stream_tags=timecode -of csv=p=0 '" + movie + "'"),
        "00:00:59;28\n");
}

TEST(OutputEngine, TheAleLogsVideoFormatIsThatOfTheFirstFrameThoughLaterFramesFinishFirst) {
    // One large frame, then small frames 720 high that the other renderers finish long before it.
    TempFolder folder;
    WriteFlatDpx(folder, "in/big.0001.dpx", 1920, 1080, 512);
    for (int frame = 1; frame <= 5; ++frame)
        WriteFlatDpx(folder, "in/s.000" + std::to_string(frame) + ".dpx", 16, 720, 512);
    RecordingEngine engine;
    CKvOutputJob job = JobOf(
        folder, {"L[", "Q[", folder.File("in/big.0001.dpx"), "]Q", "Q[", folder.File("in/s.0001.dpx"), "]Q", "]L"},
        "DPX 10-bit.kepf", "out/f_####.dpx");
    job.rendererThreads = 4;
    job.writeAle = true;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    const std::string ale = ReadBytes(engine.GetAlePath().GetText());
    EXPECT_NE(ale.find("VIDEO_FORMAT\t1080\r\n"), std::string::npos) << ale;
}

TEST(OutputEngine, TheFramingSetsTheSizeOfTheWrittenFrames) {
    TempFolder folder;
    for (int frame = 0; frame < 2; ++frame)
        WriteFlatDpx(folder, "in/c.000" + std::to_string(1 + frame) + ".dpx", 32, 16, 600);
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

namespace {

// A 32 x 16 grey 10-bit frame whose column x holds code(x), at `name` below the folder.
void WriteColumnsDpx(const TempFolder& folder, const std::string& name, const std::function<int(int)>& code) {
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(32, 16, 3, 10));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = static_cast<std::uint16_t>(code(x));
    std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
}

}  // namespace

// How a framing's fit mode places the picture in its output size, as the viewer places it: a 32 x 16 frame whose
// first eight columns are dark, rendered into 16 x 16.
TEST(OutputEngine, TheFitModePlacesThePictureInTheOutputSize) {
    TempFolder folder;
    WriteColumnsDpx(folder, "in/q.0001.dpx", [](int x) { return x < 8 ? 100 : 800; });
    const struct {
        CKvFraming::EFit fit;
        bool halved;          // resampled to 50% first: the render's own transform, then the fit
        std::uint32_t proxy;  // the job's quality level: pictures loaded smaller, the frames as large
        const char* out;
        double top, left;  // row 0's pixel 12 and row 8's pixel 0, in 16 bits
    } cases[] = {
        {CKvFraming::EFit::Crop, false, 0, "crop", 800, 800},        // centred and cut: the dark columns fall outside
        {CKvFraming::EFit::Inside, false, 0, "inside", 0, 100},      // halved: black above and below, dark quarter kept
        {CKvFraming::EFit::Outside, false, 0, "outside", 800, 800},  // factor 1: as cut
        {CKvFraming::EFit::Stretch, false, 0, "stretch", 800, 100},  // halved across only
        {CKvFraming::EFit::Inside, true, 0, "halved", 0, 100},
        {CKvFraming::EFit::Inside, false, 1, "proxy", 0, 100},  // 16 x 8 already: letterboxed at factor 1
    };
    for (const auto& c : cases) {
        auto framing = MakeRef<CKvFraming>();
        framing->enabled = true;
        if (c.halved) {
            ASSERT_TRUE(framing->resample.Parse(CKvString("W50% H50%")));
        }
        framing->outputSize.SetWidth(16, false);
        framing->outputSize.SetHeight(16, false);
        framing->fit = c.fit;
        RecordingEngine engine;
        CKvOutputJob job;
        job.compositionText = Composition({folder.File("in/q.0001.dpx")});
        job.profile = Preset("DPX 16-bit.kepf");
        job.pathTemplate = CKvString(folder.File(std::string(c.out) + "/f_####.dpx").c_str());
        job.framing = framing;
        job.qualityLevel = c.proxy;
        ASSERT_TRUE(engine.Start(std::move(job)));
        ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
        const auto read =
            CKvImageFileIO::Instance().ReadFile(CKvString(folder.File(std::string(c.out) + "/f_0000.dpx").c_str()));
        ASSERT_TRUE(read) << c.out;
        EXPECT_EQ(read->Width(), 16u) << c.out;
        EXPECT_EQ(read->Height(), 16u) << c.out;
        EXPECT_NEAR(read->Row(0)[3 * 12], c.top * 65535 / 1023, 2.0) << c.out;
        EXPECT_NEAR(read->Row(8)[0], c.left * 65535 / 1023, 2.0) << c.out;
    }
}

// How the fit filters and how deep it works: a 32 x 16 frame of columns alternating between codes 100 and 800,
// halved into a 16 x 16 output. A draft takes every second column, a full render the mean of each pair; an output
// of 8 bits gets 8-bit samples, a deep one keeps the render's. The fitted picture keeps what the frame carried.
TEST(OutputEngine, AFitFiltersAsTheQualityAsksAndKeepsTheDepthOfTheOutput) {
    TempFolder folder;
    WriteColumnsDpx(folder, "in/s.0001.dpx", [](int x) { return x % 2 ? 800 : 100; });
    auto framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->outputSize.SetWidth(16, false);
    framing->outputSize.SetHeight(16, false);
    framing->fit = CKvFraming::EFit::Inside;
    const struct {
        bool draft, deep;
        double code;  // of every pixel inside the picture, in 10 bits
    } cases[] = {{true, true, 800}, {false, true, 450}, {false, false, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.draft ? "draft" : "full") + (c.deep ? ", deep" : ", 8 bits"));
        CKvRendererOptions options;
        options.framing = framing.Get();
        options.floatPrecision = false;
        options.draft = c.draft;
        options.deepOutput = c.deep;
        CKvOutputRenderer renderer(options);
        CKvString error;
        ASSERT_TRUE(renderer.Load(Composition({folder.File("in/s.0001.dpx")}), error)) << error.GetText();
        const CKvRenderedFrame frame = renderer.Render(0, error);
        ASSERT_TRUE(frame.picture) << error.GetText();
        const CKvImageBuffer& picture = *frame.picture;
        ASSERT_EQ(picture.GetWidth(), 16u);
        ASSERT_EQ(picture.GetHeight(), 16u);
        EXPECT_EQ(picture.GetFormat().GetPrecision(), c.deep ? EPixelPrecision::Int16 : EPixelPrecision::Bits8);
        std::vector<float> row(16 * 4);
        picture.ReadRowRgbaF(0, 0, 16, row.data());  // above the 16 x 8 picture: opaque black
        EXPECT_EQ(row[0], 0.0f);
        EXPECT_EQ(row[3], 1.0f);
        picture.ReadRowRgbaF(8, 0, 16, row.data());
        for (int x = 0; x < 16; ++x) {
            const float red = row[4 * x];
            EXPECT_NEAR(red, c.code / 1023, c.deep ? 1e-4 : 1.01 / 255) << x;
            if (!c.deep) {
                EXPECT_NEAR(red * 255, std::round(red * 255), 1e-3) << x;
            }
        }
        EXPECT_EQ(picture.GetMetadata().GetUInt(CKvString("Src.Width")), 32u);
        EXPECT_GT(picture.GetPipeline().GetCount(), 0u);
    }
}

namespace {

// The status lines of a job, as it posts them.
struct StatusLines : IKvRenderJobListener {
    std::mutex mutex;
    std::vector<std::string> lines;
    void OnStatus(const CKvString& text) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(text.GetText());
    }
};

// The dialog's values for a 16-bit DPX render of `composition` to `output`, a template inside `folder`.
CKvRenderJobSettings DpxJob(const TempFolder& folder, const CKvString& composition, const char* output) {
    CKvRenderJobSettings settings;
    settings.compositionText = composition;
    EXPECT_TRUE(LoadFromFile(settings.profileText,
                             CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 16-bit.kepf").c_str()),
                             false));
    settings.outputTemplate = CKvString(folder.File(output).c_str());
    return settings;
}

}  // namespace

TEST(RenderJob, RunsTheDialogsJobAtItsProxySizeAndReportsItsProgress) {
    TempFolder folder;
    WriteSource(folder);
    StatusLines statuses;
    CKvRenderJobSettings settings = DpxJob(folder, Composition({folder.File("in/a.0101.dpx")}), "out/f_####.dpx");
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

// A range that runs past the timeline's pictures (a dissolve hanging past the last shot, an out point set late)
// renders only the pictures: the status lines count those, as the movie or the files hold them.
TEST(RenderJob, CountsTheFramesItRendersNotTheRangePastThePictures) {
    TempFolder folder;
    WriteSource(folder);
    auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(composition->Load(Composition({folder.File("in/a.0101.dpx")}), true, report));
    composition->SetOutPoint(kFrames + 4);
    CKvString text;
    composition->Save(text);
    StatusLines statuses;
    CKvRenderJob job(&statuses);
    const CKvRenderJobSettings settings = DpxJob(folder, text, "out/f_####.dpx");
    ASSERT_TRUE(job.Start(settings));
    ASSERT_EQ(job.Wait(), EKvJobResult::Done) << job.GetFirstError().GetText();
    EXPECT_EQ(job.GetWrittenCount(), kFrames);
    ASSERT_GE(statuses.lines.size(), 3u);
    EXPECT_EQ(statuses.lines.front(), "Rendering: 0% (6 frames total)");
    const std::string last = statuses.lines[statuses.lines.size() - 2];
    EXPECT_EQ(last.rfind("Rendering: 100% (6 frames total)|", 0), 0u) << last;
}

TEST(RenderJob, AFailedJobEndsOnItsErrorAndNotOnDone) {
    TempFolder folder;
    WriteSource(folder);
    // A file where the output folder should be: no frame can be written, whoever runs the test.
    std::ofstream(folder.File("blocked")) << "not a folder";
    StatusLines statuses;
    CKvRenderJobSettings settings = DpxJob(folder, Composition({folder.File("in/a.0101.dpx")}), "blocked/f_####.dpx");
    CKvRenderJob job(&statuses);
    ASSERT_TRUE(job.Start(settings));
    ASSERT_EQ(job.Wait(), EKvJobResult::Failed);
    ASSERT_FALSE(statuses.lines.empty());
    EXPECT_EQ(std::count(statuses.lines.begin(), statuses.lines.end(), "Done"), 0);
    EXPECT_EQ(statuses.lines.back(), job.GetFirstError().GetText());

    // The next job of the same object reports its end again.
    settings.outputTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    ASSERT_TRUE(job.Start(settings));
    ASSERT_EQ(job.Wait(), EKvJobResult::Done);
    EXPECT_EQ(statuses.lines.back(), "Done");
}

// Two shots of two frames cut from one six-frame sequence (101 to 106): 102-103, then 104-105. With handles of one
// frame each grows by one source frame at each end where the source has it, and the second moves on by the first's
// handles; with none the cut renders as it stands.
TEST(RenderJob, HandlesGrowEachShotByItsSourceFramesAndMoveTheLaterShotsOn) {
    TempFolder folder;
    WriteSource(folder);
    const std::string first = folder.File("in/a.0101.dpx");
    const CKvString cut = Composition({"Q[", first, "102-103", "]Q", "Q[", first, "104-105", "]Q"});
    const struct {
        std::int32_t handles;
        std::vector<int> shown;  // the source frame of each written frame
    } cases[] = {{0, {102, 103, 104, 105}},
                 {1, {101, 102, 103, 104, 103, 104, 105, 106}},
                 {5, {101, 102, 103, 104, 105, 106, 101, 102, 103, 104, 105, 106}}};
    for (const auto& [handles, shown] : cases) {
        const std::string out = "out" + std::to_string(handles) + "/";
        StatusLines statuses;
        CKvRenderJobSettings settings;
        settings.compositionText = cut;
        ASSERT_TRUE(LoadFromFile(
            settings.profileText,
            CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 10-bit.kepf").c_str()), false));
        settings.outputTemplate = CKvString(folder.File(out + "f_####.dpx").c_str());
        settings.handleFrames = handles;
        CKvRenderJob job(&statuses);
        ASSERT_TRUE(job.Start(settings));
        ASSERT_EQ(job.Wait(), EKvJobResult::Done) << job.GetFirstError().GetText();
        ASSERT_EQ(job.GetWrittenCount(), std::int32_t(shown.size())) << handles;
        EXPECT_EQ(statuses.lines.front(), "Rendering: 0% (" + std::to_string(shown.size()) + " frames total)");
        for (std::size_t frame = 0; frame < shown.size(); ++frame) {
            char in[32], name[32];
            std::snprintf(in, sizeof in, "in/a.%04d.dpx", shown[frame]);
            std::snprintf(name, sizeof name, "f_%04zu.dpx", frame);
            // Both written by our DPX writer, so the pixels start at 2048 in each.
            const std::string written = ReadBytes(folder.File(out + name));
            ASSERT_GT(written.size(), 2048u) << name;
            EXPECT_EQ(written.substr(2048), ReadBytes(folder.File(in)).substr(2048))
                << handles << ": " << name << " shows " << in;
        }
    }
    CKvString text = CKvString("not a composition"), error;
    EXPECT_FALSE(AddRenderHandles(text, 1, error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST(RenderJob, TimeLeftCountsHoursPastADay) {
    const std::pair<long long, const char*> cases[] = {{0, "00:00:00"},     {59, "00:00:59"},    {3661, "01:01:01"},
                                                       {86399, "23:59:59"}, {93789, "26:03:09"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_STREQ(FormatTimeLeft(seconds).GetText(), text) << seconds;
}
