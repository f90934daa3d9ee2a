#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/mix/MixSource.h"

/// Timeline tests start from a user settings store without any timeline keys, in a fresh user folder.
class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override { Settings().RemoveSection("Timeline."); }
    void TearDown() override { Settings().RemoveSection("Timeline."); }
    static IKvSettings& Settings() { return CKvEnvironment::Instance().GetUserSettings(); }

    TempFolder m_folder;
};

/// Sets the process-wide YUV real-time mode and the display's answer for a scope, and puts both back. Without it
/// tests run as a program without a display: the first shot decides the mode off.
class YuvRealtimeScope {
public:
    explicit YuvRealtimeScope(EKvYuvRealtimeMode mode, bool displayShaders = true)
        : m_mode(CKvShotClip::GetYuvRealtimeMode()), m_shaders(KvDisplayRunsFragmentPrograms()) {
        CKvShotClip::SetYuvRealtimeMode(mode);
        KvSetDisplayRunsFragmentPrograms(displayShaders);
    }
    ~YuvRealtimeScope() {
        CKvShotClip::SetYuvRealtimeMode(m_mode);
        KvSetDisplayRunsFragmentPrograms(m_shaders);
    }
    YuvRealtimeScope(const YuvRealtimeScope&) = delete;
    YuvRealtimeScope& operator=(const YuvRealtimeScope&) = delete;

private:
    EKvYuvRealtimeMode m_mode;
    bool m_shaders;
};

/// A triangle whose shape is keyed empty from frame 10 on, evaluated at 15 as the mask editor leaves it: empty
/// where it is shown, yet a mask with a shape at other frames.
inline CKvRef<CKvMask> TriangleKeyedEmptyFromFrame10() {
    auto mask = MakeRef<CKvMask>();
    CKvMaskContour contour(CKvString("triangle"));
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {90.0, 10.0}, {50.0, 80.0}}) contour.AddPoint({x, y, 0}, 0);
    contour.SetCurrentTime(10);
    EXPECT_TRUE(contour.SetPointPositions(0, 100, 100));
    contour.SetCurrentTime(15);
    mask->Edit().contours.push_back(std::move(contour));
    EXPECT_TRUE(mask->IsEmpty());
    return mask;
}

/// A movie of `frames` frames numbered from 0 that needs no file.
inline CKvRef<CKvTimelineReel> TestMovie(const char* path, std::int32_t frames) {
    auto asset = MakeRef<CKvAsset>(CKvString(path), EAssetKind::VideoFile);
    asset->SetLength(frames);
    return MakeRef<CKvTimelineReel>(CKvString(path), asset);
}

/// A shot of source frames [in, out) of a 1000-frame movie at 24 fps.
inline std::unique_ptr<CKvShotClip> TestShot(std::int32_t in, std::int32_t out, const char* path = "/media/a.mov") {
    return std::make_unique<CKvShotClip>(0, 24.0, TestMovie(path, 1000), in, out, -1);
}

/// The plainest clip: a place and a length.
inline std::unique_ptr<CKvClip> TestPlain(std::int32_t duration) {
    return std::make_unique<CKvOperatorClip>(0, duration, 0, 0, 0, 0);
}

/// A track of the kind with one clip per [start, end) place; operator clips stand in for the kinds without data.
inline std::unique_ptr<CKvTrack> TestTrack(EKvClipKind kind, std::initializer_list<std::pair<int, int>> places) {
    auto track = std::make_unique<CKvTrack>(kind);
    for (const auto& [start, end] : places) {
        if (kind == EKvClipKind::Shot)
            track->InsertClip(start, TestShot(0, end - start));
        else
            track->InsertClip(start, TestPlain(end - start));
    }
    return track;
}

/// A sound file in memory that records what the timeline asks of it: 48 kHz, two channels, blocks of 1000.
class TestSound : public IKvSoundFile, public IKvMixSource {
public:
    TestSound(const CKvString& path, std::int64_t samples, bool placeholder = false)
        : m_path(path), m_samples(samples), m_placeholder(placeholder) {}
    [[nodiscard]] const CKvString& GetPath() const override { return m_path; }
    [[nodiscard]] const CKvGuid& GetGuid() const override { return m_guid; }
    void SetGuid(const CKvGuid& guid) override { m_guid = guid; }
    [[nodiscard]] std::int64_t GetSampleCount() const override { return m_samples; }
    [[nodiscard]] double GetSampleRate() const override { return 48000; }
    [[nodiscard]] bool IsPlaceholder() const override { return m_placeholder; }

    [[nodiscard]] std::uint32_t GetChannelCount() const override { return 2; }
    [[nodiscard]] std::int64_t GetLength() const override { return m_samples; }
    [[nodiscard]] std::uint32_t GetBlockSize() const override { return 1000; }
    [[nodiscard]] const std::vector<std::vector<SKvPanEntry>>& GetPanTable(const std::string&) override {
        return m_pan;
    }
    /// Every block holds the level on both channels.
    [[nodiscard]] std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t) override {
        return std::make_shared<SKvAudioBlock>(SKvAudioBlock{2, 1000, std::vector<float>(2 * 1000, level)});
    }
    void Prefetch(std::int64_t index, std::int64_t priority) override { prefetched.emplace_back(index, priority); }

    std::vector<std::pair<std::int64_t, std::int64_t>> prefetched;
    float level = 0.25f;

private:
    CKvString m_path;
    CKvGuid m_guid;
    std::int64_t m_samples;
    bool m_placeholder;
    std::vector<std::vector<SKvPanEntry>> m_pan{{{0, 1.0f}}, {{1, 1.0f}}};
};

/// Opens the files listed with their sample counts; everything else is missing.
class TestSoundOpener : public IKvSoundFileOpener {
public:
    [[nodiscard]] CKvRef<IKvSoundFile> Open(const CKvString& path) override {
        const auto found = files.find(path.Str());
        if (found == files.end()) return nullptr;
        return MakeRef<TestSound>(path, found->second);
    }
    [[nodiscard]] CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                       double frameRate) override {
        return MakeRef<TestSound>(path, static_cast<std::int64_t>(frames / frameRate * 48000), true);
    }

    std::map<std::string, std::int64_t> files;
};
