#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/usage/UsageProgram.h"
#include "app/usage/UsageReporter.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "playback/PlaybackFixtures.h"
#include "timeline/TimelineFixtures.h"

namespace {

/// A usage library that keeps every call, as one line each.
class RecordingSink final : public IKvUsageSink {
public:
    bool IsAllowedByPolicy() override { return policy; }
    std::int32_t ReadOptIn(const CKvString&) override { return optIn; }
    bool Load(const CKvString& folder) override {
        calls.push_back("Load " + std::string(folder.GetText()));
        loaded = present;
        return present;
    }
    void Unload() override { calls.emplace_back("Unload"); }
    void SetProductDisplayName(std::int32_t type, const CKvString* names) override {
        calls.push_back("DisplayName " + std::to_string(type) + (names ? " names" : " null"));
    }
    void EnableCrashDetection(bool on) override { calls.push_back(std::string("Crash ") + (on ? "on" : "off")); }
    void Initialize(const SKvUsageProduct& product, std::int32_t mode, const CKvString&,
                    const CKvString& family) override {
        calls.push_back("Initialize " + std::string(product.family.GetText()) + " " + product.product.GetText() + " " +
                        product.version.GetText() + " " + product.build.GetText() + " " + std::to_string(mode) + " " +
                        family.GetText());
    }
    void Terminate() override { calls.emplace_back("Terminate"); }
    void* GetLogHandle() override { return handle ? this : nullptr; }
    void DisplayOptInOutDialog(void*) override { calls.emplace_back("Dialog"); }
    void NewDataGroup(void*, const char* category, const char* name, const char* action,
                      std::uint32_t& group) override {
        records.push_back(std::string("Group ") + category + " " + name + " " + action);
        group = 7;
    }
    void AddToGroup(void*, std::uint32_t group, const char* key, const char* value) override {
        records.push_back(std::to_string(group) + " " + key + "=" + value);
    }
    void LogEvent(void*, const char* category, const char* name, const char* value) override {
        records.push_back(std::string("Event ") + category + " " + name + " " + value);
    }

    bool policy = true;
    std::int32_t optIn = -1;
    bool present = true;
    bool handle = true;
    bool loaded = false;
    std::vector<std::string> calls;
    std::vector<std::string> records;
};

struct UsageRig {
    RecordingSink sink;
    CapturingLogger log;
    CKvUsageProgram program{sink};
    std::unique_ptr<CKvUsageReporter> reporter = std::make_unique<CKvUsageReporter>(program, log);
};

TEST(UsageReporter, StartsTheProgrammeOnceAndRecordsNothingWithoutAHandle) {
    UsageRig rig;
    EXPECT_TRUE(rig.reporter->Initialize());
    EXPECT_TRUE(rig.reporter->Initialize());
    ASSERT_EQ(rig.sink.calls.size(), 4u);
    EXPECT_EQ(rig.sink.calls[1], "DisplayName 5 null");
    EXPECT_EQ(rig.sink.calls[2], "Crash on");
    EXPECT_EQ(rig.sink.calls[3], "Initialize RX6 Tintara 6.0 6.0x236 2 RX6");
    EXPECT_TRUE(rig.log.Contains("Initializing VUIP..."));
    EXPECT_TRUE(rig.log.Contains("VUIP active"));

    // The same count twice is one event; 0 is the count already known.
    for (std::uint32_t passes : {0u, 3u, 3u, 4u}) rig.reporter->ReportRenderPasses(passes);
    rig.reporter->ReportVideoMemory(1'610'612'736);
    EXPECT_EQ(rig.sink.records,
              (std::vector<std::string>{"Event TL Passes 3", "Event TL Passes 4", "Event TL VRAM 1536"}));
    rig.reporter.reset();
    EXPECT_EQ(rig.sink.calls.back(), "Unload");
    EXPECT_EQ(rig.sink.calls[rig.sink.calls.size() - 2], "Terminate");

    // Without the library nothing is recorded and the program carries on.
    for (const bool present : {false, true}) {
        UsageRig bare;
        bare.sink.present = present;
        bare.sink.handle = false;
        (void)bare.reporter->Initialize();
        EXPECT_TRUE(bare.log.Contains("VUIP inactive"));
        bare.reporter->ReportRenderPasses(5);
        EXPECT_TRUE(bare.sink.records.empty());
    }
    CKvNullUsageSink none;
    CKvUsageProgram nothing(none);
    CapturingLogger log;
    CKvUsageReporter reporter(nothing, log);
    EXPECT_FALSE(reporter.Initialize());
    EXPECT_TRUE(log.Contains("VUIP inactive"));
}

TEST(UsageReporter, APolicyOffDefersTheStartUntilTheOptInDialog) {
    UsageRig rig;
    rig.sink.policy = false;
    EXPECT_TRUE(rig.reporter->Initialize());
    EXPECT_TRUE(rig.sink.calls.empty());  // the library was never loaded
    EXPECT_TRUE(rig.log.Contains("VUIP inactive"));
    EXPECT_TRUE(rig.program.IsDeferred());
    EXPECT_EQ(rig.program.DisplayOptInOutDialog(nullptr), 0);
    ASSERT_EQ(rig.sink.calls.size(), 5u);
    EXPECT_EQ(rig.sink.calls[3], "Initialize RX6 Tintara 6.0 6.0x236 2 RX6");
    EXPECT_EQ(rig.sink.calls[4], "Dialog");
    // The dialog gives the reporter no handle: reports start with the next run.
    rig.reporter->ReportVideoMemory(1 << 30);
    EXPECT_TRUE(rig.sink.records.empty());

    // Mode 1 waits for the user's opt-in; a library that will not load makes the dialog fail.
    RecordingSink sink;
    sink.present = false;
    CKvUsageProgram program(sink);
    const SKvUsageProduct product{CKvString("RX5.1"), CKvString("Tintara"), CKvString(), CKvString(), CKvString()};
    EXPECT_EQ(program.Initialize(product, 1, CKvString("/opt/tintara/bin/"), CKvString()), 0);
    EXPECT_TRUE(program.IsDeferred());
    EXPECT_EQ(program.DisplayOptInOutDialog(nullptr), CKvUsageProgram::NotLoaded);
    EXPECT_EQ(program.Initialize(SKvUsageProduct{}, 2, CKvString(), CKvString()), CKvUsageProgram::NoFamily);
    sink.present = true;
    sink.optIn = 1;
    sink.calls.clear();
    EXPECT_EQ(program.Initialize(product, 1, CKvString("/opt/tintara/bin/"), CKvString()), 0);
    EXPECT_EQ(sink.calls.back(), "Initialize RX5.1 Tintara   1 RX5.5");
}

TEST(UsageReporter, DescribesTheEditedClipAndTheTimeline) {
    UsageRig rig;
    CKvTimeline timeline(24.0);
    auto video = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    video->InsertClip(0, TestShot(0, 10, "/media/A001.0100.dpx"));
    CKvTrack* videoTrack = video.get();
    timeline.AddTrack(std::move(video));
    timeline.AddTrack(TestTrack(EKvClipKind::Sound, {}));
    timeline.AddTrack(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    rig.reporter->ReportTimelineEdit(videoTrack->GetClip(0), *videoTrack, timeline, CKvUsageReporter::Addition);
    const std::vector<std::string> expected = {"Group TL Clip Addition", "7 Type=Video", "7 Format=dpx", "7 Clips=1",
                                               "7 FTtracks=2",           "7 GTracks=1"};
    ASSERT_GE(rig.sink.records.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(rig.sink.records.begin(), rig.sink.records.begin() + 6), expected);
    EXPECT_EQ(rig.sink.records[6].rfind("7 TL_Length=", 0), 0u);

    const struct {
        const char* path;
        const char* format;  // null: no entry
    } formats[] = {{"/media/b.tiff", "tiff"}, {"/media/c.jpeg2000", "jpeg"}, {"/media/plain", nullptr}};
    for (const auto& f : formats) {
        rig.sink.records.clear();
        CKvTrack track(EKvClipKind::Shot);
        track.InsertClip(0, TestShot(0, 10, f.path));
        rig.reporter->ReportTimelineEdit(track.GetClip(0), track, timeline, 5);
        EXPECT_EQ(rig.sink.records[0], "Group TL Clip Reorder");
        EXPECT_EQ(rig.sink.records[2], f.format ? std::string("7 Format=") + f.format : "7 Clips=1") << f.path;
    }
}

TEST(UsageReporter, ReportsAGradingsLayerStackOnceWhenThePanelMovesOn) {
    UsageRig rig;
    (void)rig.reporter->Initialize();
    CKvRef<CKvGrading> first = MakeRef<CKvGrading>();
    for (const char* shader : {"Primary", "Secondary"}) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(shader));
        (void)first->AddLayer(std::move(layer));
    }
    CKvRef<CKvGrading> second = MakeRef<CKvGrading>();
    rig.reporter->ReportGradingEdit(first.Get());
    rig.reporter->ReportGradingEdit(first.Get());  // the same state: nothing yet
    EXPECT_TRUE(rig.sink.records.empty());
    const std::string opName = first->GetOpName().GetText();
    rig.reporter->ReportGradingEdit(second.Get());
    EXPECT_EQ(rig.sink.records, (std::vector<std::string>{"Group Grading " + opName + " Edit", "7 Shader0=Primary",
                                                          "7 Shader1=Secondary"}));
    // A grading without layers is not reported, at the end either.
    rig.sink.records.clear();
    rig.reporter.reset();
    EXPECT_TRUE(rig.sink.records.empty());
}

}  // namespace
