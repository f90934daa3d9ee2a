// What the output engine's tests share: a small source sequence with known samples, compositions and presets of
// it, an engine that records its callbacks, and readers of what a render wrote.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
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
#include "sound/SoundFiles.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"
#include "timeline/commandline/CommandLineComposition.h"

namespace output_engine_test {

constexpr int kWidth = 16, kHeight = 8, kFrames = 6;

// Frame f of the source: even 10-bit samples (so that halving them is exact) that differ by pixel, channel and frame.
inline std::uint16_t Sample(int frame, int x, int y, int c) {
    return static_cast<std::uint16_t>(2 * ((frame * 37 + x * 11 + y * 53 + c * 101) % 512));
}

inline void WriteSource(const TempFolder& folder) {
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

// A flat 10-bit RGB frame of `sample` in every channel at `name` below the folder, its sub-folders made; a pixel
// aspect other than 0 is written into its header.
inline void WriteFlatDpx(const TempFolder& folder, const std::string& name, std::uint32_t width, std::uint32_t height,
                         std::uint16_t sample, double pixelAspect = 0) {
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(width, height, 3, 10));
    std::fill(image.Samples().begin(), image.Samples().end(), sample);
    if (pixelAspect != 0) image.SetPixelAspect(pixelAspect);
    std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
    CKvString error;
    ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error))
        << error.GetText();
}

// A 33-point cube that halves every channel: trilinear lookups of a linear map are exact.
inline void WriteHalvingCube(const std::string& path) {
    std::ofstream cube(path);
    cube << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) cube << r / 64.0 << ' ' << g / 64.0 << ' ' << b / 64.0 << '\n';
}

inline CKvString Composition(const std::vector<std::string>& words) {
    std::vector<CKvString> arguments{CKvString("Tintara")};
    for (const auto& word : words) arguments.emplace_back(word.c_str());
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> report;
    EXPECT_TRUE(builder.BuildComposition(arguments, text, report, false)) << (report ? report->ToText().GetText() : "");
    return text;
}

inline std::unique_ptr<CKvEncodingProfile> Preset(const char* name) {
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

inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Renders the composition to 10-bit DPX twice, with one renderer thread into `stem` + "1/" and with eight into
// `stem` + "8/", each a whole job of every frame.
inline void RenderWithOneAndEightThreads(const TempFolder& folder, const CKvString& text, const std::string& stem) {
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
inline std::string FrameOfBothRenders(const TempFolder& folder, const std::string& stem, int frame) {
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
inline int ForEachStoredPixel(const TempFolder& folder, const std::string& file,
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
inline CKvOutputJob JobOf(const TempFolder& folder, const std::vector<std::string>& words, const char* preset,
                          const std::string& out) {
    CKvOutputJob job;
    job.compositionText = Composition(words);
    job.profile = Preset(preset);
    job.pathTemplate = CKvString(folder.File(out).c_str());
    return job;
}

}  // namespace output_engine_test
