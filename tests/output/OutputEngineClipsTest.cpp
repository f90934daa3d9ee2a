// The output engine over what a timeline holds: burn-ins, stereo eyes, takes, dissolves, masked grades under a
// pan and scan, an ungraded DPX and a movie with its sound.
#include "OutputEngineSupport.h"
#include "support/GradingLayers.h"
#include "timeline/clips/ShotClip.h"

using namespace output_engine_test;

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

TEST(OutputEngine, AFrameNoteIsBurntIntoItsFrameAndLeavesTheOthersAsTheyWereRead) {
    // Anamorphic frames, with a note on the shot's second frame only.
    TempFolder folder;
    for (int frame = 0; frame < 3; ++frame)
        WriteFlatDpx(folder, "in/g.000" + std::to_string(1 + frame) + ".dpx", 64, 32, 400, 2.0);
    CKvString text = Composition({folder.File("in/g.0001.dpx")});
    {
        auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
        std::unique_ptr<CKvError> report;
        ASSERT_TRUE(composition->Load(text, true, report));
        CKvTimeline& timeline = *composition->GetTimeline(0);
        auto* shot = dynamic_cast<CKvShotClip*>(timeline.GetTrack(0)->GetClip(0));
        ASSERT_TRUE(shot);
        CKvAnnotations& notes = shot->GetNotes();
        notes.frameMode = true;
        notes.SetCurrentTime(1.0);
        CKvAnnotationDrawing mark(2, 2, CKvString("X"));
        mark.horizontalAnchor = 0;
        mark.verticalAnchor = 3;
        mark.textSize = 20;
        notes.GetNote(true)->textNotes.push_back(mark);
        CKvString saved;
        composition->Save(saved);
        text = saved;
    }
    RecordingEngine engine;
    CKvOutputJob job;
    job.compositionText = text;
    job.profile = Preset("DPX 16-bit.kepf");
    job.pathTemplate = CKvString(folder.File("out/f_####.dpx").c_str());
    job.renderNotes = true;
    job.rendererThreads = 2;
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    for (int frame = 0; frame < 3; ++frame) {
        const std::string out = folder.File("out/f_000" + std::to_string(frame) + ".dpx");
        EXPECT_EQ(MarkedSamples(out) > 0, frame == 1) << out;
        // A frame without a note keeps the pixel aspect it was read with.
        if (frame != 1) {
            EXPECT_EQ(CKvImageFileIO::Instance().ReadFile(CKvString(out.c_str()))->PixelAspect(), 2.0) << out;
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

TEST(OutputEngine, TakesThatNameOneMovieFailRatherThanReplaceTheEarlierTake) {
    // Two takes (keyframes at entries 0 and 3) into one movie name: the second would write over the first.
    TempFolder folder;
    WriteFlatSource(folder, 8);
    folder.WriteFile("in/g.#.dpx.reel",
                     "<MetaData>\n  <Frame1>\n    <Keyframe>\"1\"</Keyframe>\n  </Frame1>\n"
                     "  <Frame4>\n    <Keyframe>\"1\"</Keyframe>\n  </Frame4>\n</MetaData>\n");
    std::filesystem::create_directories(folder.File("out"));
    const auto render = [&](const std::string& out, int takesMode, std::int32_t end) {
        auto engine = std::make_unique<RecordingEngine>();
        CKvOutputJob job = JobOf(folder, {folder.File("in/g.0001.dpx")}, "KHSS.kepf", out);
        job.takesMode = takesMode;
        job.out = end;
        EXPECT_TRUE(engine->Start(std::move(job)));
        (void)engine->Wait();
        return engine;
    };
    const auto takes = render("out/m.khss", CKvOutputJob::kTakes, CKvOutputJob::kWholeRange);
    EXPECT_EQ(takes->Wait(), EKvJobResult::Failed);
    EXPECT_EQ(takes->GetFirstError().Str(),
              "Could not open image output: " + folder.File("out/m.khss") + " holds an earlier take of this render\n");
    // The first take's movie stays as it was written: three images.
    EXPECT_EQ(render("first/m.khss", CKvOutputJob::kNoTakes, 3)->Wait(), EKvJobResult::Done);
    EXPECT_EQ(ReadBytes(folder.File("out/m.khss")).size(), ReadBytes(folder.File("first/m.khss")).size());
}

TEST(OutputEngine, TakesNumberedFromSourcesWhoseNumbersMeetFailRatherThanReplaceFrames) {
    // Two shots of two sequences both numbered from 101, each a take, numbered by source: the second take's first
    // file is the first take's.
    TempFolder folder;
    for (const char* stem : {"a", "b"})
        for (int frame = 0; frame < 3; ++frame)
            WriteFlatDpx(folder, "in/" + std::string(stem) + ".0" + std::to_string(101 + frame) + ".dpx", 16, 8, 300);
    RecordingEngine engine;
    CKvOutputJob job =
        JobOf(folder, {"L[", "Q[", folder.File("in/a.0101.dpx"), "]Q", "Q[", folder.File("in/b.0101.dpx"), "]Q", "]L"},
              "DPX 10-bit.kepf", "out/f_####.dpx");
    job.takesMode = CKvOutputJob::kTakes;
    job.profile->GetSettings().Set(CKvString("AbsNumbering"), false);
    std::filesystem::create_directories(folder.File("out"));
    ASSERT_TRUE(engine.Start(std::move(job)));
    EXPECT_EQ(engine.Wait(), EKvJobResult::Failed);
    EXPECT_EQ(engine.GetFirstError().Str(),
              "Could not write frame 3 (" + folder.File("out/f_0101.dpx") + " holds frame 0 of this render)\n");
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
        (void)grading->AddLayer(DoublingLayer(1));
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

// A movie is one file: its name is expanded once, from the first frame, into a folder that is made, and the
// rendered timeline's sound goes into it.
TEST(OutputEngine, AMovieTakesItsNameOnceAndTheTimelinesSound) {
    TempFolder folder;
    WriteSource(folder);
    // A second of 48 kHz stereo 16-bit sound at one level.
    std::string wav = "RIFF____WAVEfmt ";
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(16, 4), put(1, 2), put(2, 2), put(48000, 4), put(48000 * 4, 4), put(4, 2), put(16, 2);
    wav += "data";
    put(48000 * 4, 4);
    for (int i = 0; i < 48000 * 2; ++i) put(8000, 2);
    const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>(riff >> (8 * i));
    folder.WriteFile("in/tone.wav", wav);

    // The program's opener: without it every sound clip of a render is a silent stand-in.
    KvSetSoundFileOpener(&KvSoundFileOpener());
    RecordingEngine engine;
    CKvOutputJob job = JobOf(folder, {folder.File("in/a.0101.dpx"), "-s", folder.File("in/tone.wav")}, "KHSS.kepf",
                             "out/{Src.FileName}/take.khss");
    ASSERT_TRUE(engine.Start(std::move(job)));
    ASSERT_EQ(engine.Wait(), EKvJobResult::Done) << engine.GetFirstError().GetText();
    const std::string movie = ReadBytes(folder.File("out/a.0101.dpx/take.khss"));
    ASSERT_GT(movie.size(), 64u);
    std::uint32_t channels = 0, block = 0, index = 0;
    std::memcpy(&channels, movie.data() + 60, 4);
    std::memcpy(&block, movie.data() + 32, 4);
    std::memcpy(&index, movie.data() + 36, 4);
    EXPECT_EQ(channels, 2u);
    // The first image's first sound chunk, after the image's block: its samples are the tone's, not silence.
    std::uint64_t first = 0;
    std::memcpy(&first, movie.data() + index, 8);
    const std::uint64_t image = (std::uint64_t(kWidth) * kHeight * 4 + block - 1) / block * block;
    std::int16_t sample = 0;
    ASSERT_GT(movie.size(), first + image + 10);
    std::memcpy(&sample, movie.data() + first + image + 8 + 200, 2);
    KvSetSoundFileOpener(nullptr);
    EXPECT_NE(sample, 0);
}
