// The SDI output over a software board: the fields each source frame gets from its cadence, the time code in the
// ancillary data, the targets of a dual link, the slots that follow the queued presents, and the failures of Open.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "PbufferWindow.h"
#include "SoftwareSdiBoard.h"
#include "core/Environment.h"
#include "core/Metadata.h"
#include "core/settings/ObservableSettings.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/SdiFormats.h"
#include "playback/display/SdiOutput.h"

namespace {

CKvObservableSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

std::uint32_t WordAt(const CKvSdiAncillaryRecord& record, std::size_t offset) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word |= std::uint32_t(record[offset + k]) << (8 * k);
    return word;
}

class SdiOutput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
    }

    std::unique_ptr<CKvSdiOutput> MakeOutput() {
        return std::make_unique<CKvSdiOutput>(m_blitter, *m_blitter.GetGLContext(), m_board);
    }

    /// Draws source frame `frame` (its red byte) into the target the output offers and presents it.
    static void DrawAndPresent(CKvSdiOutput& output, std::uint8_t frame, const CKvMetadata* metadata = nullptr) {
        for (unsigned stream = 0; stream < 2; ++stream)
            if (CKvGLRenderTarget* target = output.GetRenderTarget(stream)) {
                target->RequestClear({frame, 0, 0, 255});
                target->Bind();
                target->Unbind();
            }
        output.PresentFrame(metadata);
    }

    CPbufferWindow m_window{16, 8};
    CKvOpenGLBlitter m_blitter{0};
    CSoftwareSdiBoard m_board;
};

}  // namespace

TEST(SdiFormats, PullDownChangesRateAndCadenceOnlyWhereTheFormatHasOne) {
    const struct {
        int format;
        bool pullDown;
        bool known;
        std::uint32_t width, height;
        double rate;
        const char* cadence;
        bool interlaced;
    } cases[] = {
        {12, true, true, 1920, 1080, 24.0, "2", false},  // nothing to pull down: no check box
        {7, false, true, 1920, 1080, 30000.0 / 1001, "2", true},
        {7, true, true, 1920, 1080, 24000.0 / 1001, "23", true},
        {9, true, true, 1920, 1080, 24.0, "2224", false},
        {14, true, true, 1280, 720, 24.0, "46", false},
        {16, true, true, 1280, 720, 25.0, "4", false},
        {1, true, true, 720, 487, 24000.0 / 1001, "23", true},
        {0, false, false, 0, 0, 0, "", false},
        {39, false, false, 0, 0, 0, "", false},
    };
    for (const auto& c : cases) {
        SKvSdiSignalGeometry geometry;
        ASSERT_EQ(SdiSignalFormatGeometry(c.format, c.pullDown, geometry), c.known) << c.format;
        if (!c.known) continue;
        EXPECT_EQ(geometry.width, c.width) << c.format;
        EXPECT_EQ(geometry.height, c.height) << c.format;
        EXPECT_NEAR(geometry.rate, c.rate, 1e-9) << c.format;
        EXPECT_STREQ(geometry.cadence, c.cadence) << c.format;
        EXPECT_EQ(geometry.interlaced, c.interlaced) << c.format;
    }
    EXPECT_EQ(SdiSignalFormatName(7), "1080i 59.94Hz (SMPTE274)");
    EXPECT_EQ(SdiSignalFormatName(38), "1080PsF 23.98Hz (SMPTE296)");
    EXPECT_EQ(SdiSignalFormatName(0), "");
    EXPECT_EQ(SdiSignalFormatName(39), "");
    EXPECT_EQ(SdiDataFormatName(12), "Dual YCrCb 4:2:2 8-bit");
}

TEST_F(SdiOutput, TheBoardGetsTheFieldsOfEachCadence) {
    const struct {
        int format;
        bool pullDown;
        std::vector<std::uint32_t> fields;  // the source frame of each field sent, after eight frames in
    } cases[] = {
        // 2:3 on interlaced 59.94: frames get 2, 3, 2, 3 fields; a field waits after the second and third of four.
        {7, true, {1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8}},
        // 2:2:2:4 on progressive 30: the fourth frame is sent twice.
        {9, true, {1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 8}},
        // Without pull-down one frame each.
        {7, false, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
    };
    for (const auto& c : cases) {
        m_board.shown.clear();
        auto output = MakeOutput();
        CKvString error;
        ASSERT_TRUE(output->Open(c.format, 0, 0, c.pullDown, error)) << error.GetText();
        std::vector<bool> pending;
        for (std::uint8_t frame = 1; frame <= 8; ++frame) {
            CKvGLRenderTarget* before = output->GetRenderTarget(0);
            DrawAndPresent(*output, frame);
            pending.push_back(output->GetRenderTarget(0) != before);
            m_board.CompleteAll(m_board.clock += 1000);
        }
        EXPECT_EQ(m_board.FieldStream(), c.fields) << c.format;
        if (c.format == 7 && c.pullDown) {
            // Whether the next frame is drawn into the other set: a field of this one is still waiting.
            EXPECT_EQ(pending, (std::vector<bool>{false, true, true, false, false, true, true, false}));
            EXPECT_TRUE(m_board.shown[2].fields);
        }
    }
}

TEST_F(SdiOutput, TheTimeCodeIsPackedIntoTheAncillaryDataOfEachFrameSent) {
    auto output = MakeOutput();
    CKvString error;
    ASSERT_TRUE(output->Open(7, 0, 0, true, error)) << error.GetText();

    const struct {
        const char* key;
        int offset;
        std::int32_t position;
        const char* timeCode;
        std::uint32_t packed;
    } cases[] = {
        // HH MM SS FF from the top nibble down, bit 3 of the frames' tens nibble set.
        {"Src.TimeCode", 0, 0, "01:02:03:04", 0x01020384},
        {"Src.TimeCode", 2, 0, "01:02:03:23", 0x01020481},  // at the base rate of 24
        {"Src.TimeCode", 0, 0, "01:02:03;04", 0x01020384},  // a drop-frame source's labels
        // The timeline's position at the base rate of 24: frame 100 + 24 is 00:00:05:04.
        {"TimeLine.TimeCode", 24, 100, "", 0x00000584},
    };
    for (const auto& c : cases) {
        output->SetTimeCodeSource(c.key, c.offset);
        CKvMetadata metadata;
        metadata.Add("Src.TimeCode", c.timeCode);
        metadata.Add("TimeLine.Position", std::to_string(c.position).c_str());
        const std::size_t first = m_board.shown.size();
        DrawAndPresent(*output, 1, &metadata);
        DrawAndPresent(*output, 2, &metadata);  // a frame and a half: the second present carries a field
        ASSERT_GT(m_board.shown.size(), first) << c.key;
        for (std::size_t k = first; k < m_board.shown.size(); ++k) {
            ASSERT_EQ(m_board.shown[k].ancillary.size(), 1u) << c.key;
            const auto& record = m_board.shown[k].ancillary[0];
            EXPECT_EQ(WordAt(record, 0), 0x000100D8u);
            EXPECT_EQ(WordAt(record, 4), 0xF0u);
            for (std::size_t offset : {168, 176, 184, 192}) EXPECT_EQ(WordAt(record, offset), c.packed) << c.key;
        }
    }
    EXPECT_EQ(m_board.ancillaryInits, 1);

    // No source key, or no metadata: nothing is sent.
    output->SetTimeCodeSource("", 0);
    CKvMetadata metadata;
    metadata.Add("Src.TimeCode", "01:00:00:00");
    DrawAndPresent(*output, 3, &metadata);
    output->SetTimeCodeSource("Src.TimeCode", 0);
    DrawAndPresent(*output, 4, nullptr);
    EXPECT_TRUE(m_board.shown.back().ancillary.empty());
    EXPECT_TRUE(m_board.waiting.empty());
}

TEST_F(SdiOutput, OnlyTheDualLinkHasASecondStream) {
    auto output = MakeOutput();
    EXPECT_EQ(output->GetSupportedDataFormats(), (std::vector<int>{0, 12}));  // 9 cannot send, 99 is unknown
    CKvString error;
    EXPECT_EQ(output->GetRenderTarget(0), nullptr);  // not running

    ASSERT_TRUE(output->Open(12, 0, 0, false, error)) << error.GetText();
    EXPECT_NE(output->GetRenderTarget(0), nullptr);
    EXPECT_EQ(output->GetRenderTarget(1), nullptr);
    EXPECT_EQ(output->GetRenderTarget(0)->GetWidth(), 1920u);

    ASSERT_TRUE(output->Open(12, kSdiDualLinkDataFormat, 0, false, error)) << error.GetText();
    ASSERT_NE(output->GetRenderTarget(1), nullptr);
    EXPECT_EQ(output->GetRenderTarget(2), nullptr);
    DrawAndPresent(*output, 7);
    ASSERT_EQ(m_board.shown.size(), 1u);
    EXPECT_TRUE(m_board.shown[0].dual);
    EXPECT_EQ(m_board.configs.back().dataFormat, 13);
    EXPECT_EQ(m_board.configs.back().fieldMask, 0x4003u);
    EXPECT_EQ(m_board.configs.back().flipQueueLength, 5);
    EXPECT_TRUE(IsSdiOutputRunning());
    output->Close();
    EXPECT_FALSE(IsSdiOutputRunning());
    EXPECT_FALSE(m_board.bound);
}

TEST_F(SdiOutput, TheSlotsFollowThePresentsAndTheOldestIsReused) {
    auto output = MakeOutput();
    CKvString error;
    ASSERT_TRUE(output->Open(12, 0, 0, false, error)) << error.GetText();
    EXPECT_DOUBLE_EQ(output->GetSignalRate(), 24.0);
    std::uint64_t phase = 0, period = 0;
    output->GetTiming(phase, period);
    EXPECT_EQ(period, 41666666u);

    for (std::int64_t frame = 0; frame < 6; ++frame) {
        output->SetCurrentFrameRecord(std::make_unique<SKvSdiFrameRecord>(SKvSdiFrameRecord{frame, 0}));
        m_board.clock = 1000 + std::uint64_t(frame) * 100;
        DrawAndPresent(*output, 1);
    }
    EXPECT_EQ(output->GetQueuedFrames(), 6u);
    // All six slots are taken: the seventh present reuses the oldest, whose query timed the first frame.
    m_board.clock = 5000;
    DrawAndPresent(*output, 1);
    EXPECT_EQ(m_board.shown.back().query, m_board.shown.front().query);
    EXPECT_EQ(output->GetQueuedFrames(), 6u);
    EXPECT_EQ(output->GetShownFrameRecord(), nullptr);

    // The board shows the second frame (issued at 1100) at 1600: half a microsecond of latency.
    m_board.completions[m_board.shown[1].query] = 1600;
    EXPECT_EQ(output->GetQueuedFrames(), 5u);
    EXPECT_DOUBLE_EQ(output->GetLastLatency(), 500e-9);
    const auto shown = output->GetShownFrameRecord();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->frame, 1);
    EXPECT_EQ(shown->time, 1600u);
}

TEST_F(SdiOutput, OpenFailsWithTheReasonAndLeavesTheOutputClosed) {
    const struct {
        const char* name;
        void (*setUp)(CSoftwareSdiBoard&);
        int signalFormat, sync;
        const char* error;
    } cases[] = {
        {"no board", [](CSoftwareSdiBoard& b) { b.present = false; }, 12, 0,
         "SDI output hardware is not present or not working properly"},
        {"no extensions", [](CSoftwareSdiBoard& b) { b.videoExtensions = false; }, 12, 0,
         "SDI output hardware is not present or not working properly"},
        {"busy", [](CSoftwareSdiBoard& b) { b.openCode = -108; }, 12, 0,
         "SDI output is currently used by another application."},
        {"open fails", [](CSoftwareSdiBoard& b) { b.openCode = -3; }, 12, 0,
         "Error initializing SDI output (code -3)."},
        {"format", [](CSoftwareSdiBoard&) {}, 39, 0, "Unsupported SDI signal format"},
        {"config", [](CSoftwareSdiBoard& b) { b.configCode = -5; }, 12, 0,
         "Could not set SDI output configuration (code -5)."},
        {"genlock", [](CSoftwareSdiBoard& b) { b.sync.signalFormat = 11; }, 12, 1,
         "Incoming sync does not match outgoing video signal."},
        {"frame lock", [](CSoftwareSdiBoard& b) { b.frameLockCompatible = false; }, 12, 2,
         "Incoming sync not compatible with outgoing video format."},
    };
    for (const auto& c : cases) {
        m_board = CSoftwareSdiBoard();
        c.setUp(m_board);
        auto output = MakeOutput();
        CKvString error;
        EXPECT_FALSE(output->Open(c.signalFormat, 0, c.sync, false, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(output->IsRunning()) << c.name;
        EXPECT_EQ(output->GetRenderTarget(0), nullptr) << c.name;
        EXPECT_EQ(m_board.closes, m_board.opens) << c.name;  // every device opened was closed again
    }
}

TEST_F(SdiOutput, SyncModesConfigureTheBoard) {
    const struct {
        int sync;
        SKvSdiSyncStatus status;
        int detections;
        std::uint32_t fieldMask;
        std::int32_t syncMode;
    } cases[] = {
        {0, {}, 0, 0x4003, 0},
        {3, {}, 0, 0x4003, 0},  // above 2 reads as none
        {1, {12, 2, 0}, 1, 0x4243, 0},
        {2, {11, 1, 1}, 1, 0x4343, 1},
    };
    for (const auto& c : cases) {
        m_board = CSoftwareSdiBoard();
        m_board.sync = c.status;
        auto output = MakeOutput();
        CKvString error;
        ASSERT_TRUE(output->Open(12, 0, c.sync, false, error)) << c.sync << ": " << error.GetText();
        EXPECT_EQ(m_board.detections, c.detections) << c.sync;
        EXPECT_EQ(m_board.configs.back().fieldMask, c.fieldMask) << c.sync;
        EXPECT_EQ(m_board.configs.back().syncMode, c.syncMode) << c.sync;
        EXPECT_EQ(m_board.configs.back().syncSource, c.status.syncSource) << c.sync;
        EXPECT_EQ(output->GetSdiAvailability(), 4) << c.sync;
    }
    Settings().Set("Application.OpenGLBlitter.SDI.FullRangeOutput", true);
    m_board = CSoftwareSdiBoard();
    auto output = MakeOutput();
    CKvString error;
    ASSERT_TRUE(output->Open(12, 0, 0, false, error));
    EXPECT_EQ(m_board.configs.back().fieldMask, 0x204003u);
    EXPECT_EQ(m_board.configs.back().fullRange, 1);
    Settings().Set("Application.OpenGLBlitter.SDI.FullRangeOutput", false);
    output->Close();
    EXPECT_EQ(output->GetSdiAvailability(), 3);
    m_board.openCode = -108;
    EXPECT_EQ(output->GetSdiAvailability(), 2);
}

TEST(SdiDisplay, TheBlitterSendsItsPictureUprightWithTheFramesTimeCodeAndLetsTheBoardKeepTime) {
    const struct {
        const char* key;
        const char* value;
    } settings[] = {{"Application.OpenGLBlitter.SDI.Enable", "1"},
                    {"Application.OpenGLBlitter.SDI.SignalFormat", "22"},  // 720p 24
                    {"Application.OpenGLBlitter.SDI.TimeCode", "Src.TimeCode"}};
    for (const auto& [key, value] : settings) Settings().Set(key, value);
    CPbufferWindow window{16, 8};
    CKvOpenGLBlitter blitter{0};
    auto device = std::make_unique<CSoftwareSdiBoard>();
    CSoftwareSdiBoard& board = *device;
    // Centred, the picture's two rows are rows 359 and 360 of 720 from the top: 360 and 359 of the board's,
    // which count from the bottom; the back colour above and below.
    board.probes = {{639, 361}, {639, 360}, {639, 359}, {639, 358}};
    blitter.SetSdiDevice(std::move(device));
    ASSERT_EQ(window.GetFailure(), "");
    ASSERT_TRUE(blitter.Initialize(&window));
    ASSERT_TRUE(blitter.IsSdiRunning());
    EXPECT_DOUBLE_EQ(blitter.GetSdiRate(), 24.0);
    EXPECT_EQ(blitter.GetSdiMaxQueuedFrames(), 5u);
    EXPECT_EQ(blitter.GetRefreshTiming().GetSyncDeviceNames(), "OpenGL / SDI,Internal timing");
    EXPECT_EQ(blitter.GetRefreshPeriod(), 41666666u);
    EXPECT_EQ(window.GetSwapInterval(), 0);

    // 8-bit BGRA stored bottom row first: a green row (row 0) over a red one.
    auto still = CKvImageBuffer::Create(
        4, 2, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, false));
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            std::uint8_t* p = still->GetWritableRows()[y] + 4 * x;
            p[0] = 0, p[1] = y == 0 ? 255 : 0, p[2] = y == 0 ? 0 : 255, p[3] = 255;
        }
    still->GetMetadata().Add("Src.TimeCode", "01:02:03:04");
    CKvFrameBuffer* images[] = {still.get()};
    blitter.SetViewImages(images, 1);
    blitter.Update(true);
    EXPECT_EQ(blitter.GetViewRect(true), (CKvRect{0, 0, 1280, 720}));
    ASSERT_EQ(board.shown.size(), 1u);
    EXPECT_EQ(board.shown[0].probed, (std::vector<std::uint32_t>{0x2D2D2D, 0x00FF00, 0x0000FF, 0x2D2D2D}))
        << "upright: the top row highest";
    ASSERT_EQ(board.shown[0].ancillary.size(), 1u);
    EXPECT_EQ(WordAt(board.shown[0].ancillary[0], 168), 0x01020384u);
    EXPECT_EQ(window.GetSwapCount(), 0) << "the window swaps for the interface only";

    // A full queue holds the next frame back.
    for (int k = 0; k < 4; ++k) {
        still->GetMetadata().Add("Src.TimeCode", "01:02:03:05");
        blitter.Update(true);
    }
    EXPECT_EQ(board.shown.size(), 5u);
    EXPECT_EQ(blitter.GetSdiQueuedFrames(), 5u);
    blitter.Update(true);
    EXPECT_EQ(board.shown.size(), 5u);
    board.CompleteAll(board.clock + 10);
    blitter.Update(true);
    EXPECT_EQ(board.shown.size(), 6u);

    // A format the board cannot send turns the output off in the settings.
    Settings().Set("Application.OpenGLBlitter.SDI.SignalFormat", "39");
    CKvString error;
    EXPECT_FALSE(blitter.ApplySdiSettings(Settings(), error));
    EXPECT_EQ(error, "Unsupported SDI signal format");
    EXPECT_FALSE(Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", true));
    EXPECT_FALSE(blitter.IsSdiRunning());
    EXPECT_EQ(blitter.GetRefreshTiming().GetSyncDeviceNames(), "OpenGL / SDI,Internal timing");
    EXPECT_NE(blitter.GetRefreshPeriod(), 41666666u);
    Settings().Set("Application.OpenGLBlitter.SDI.SignalFormat", "12");
    Settings().Set("Application.OpenGLBlitter.SDI.TimeCode", "");
}

TEST(SdiDisplay, ASecondaryDisplayTakesOverFromTheBoardAndAMachineWithoutOneKeepsTheSetting) {
    Settings().Set("Application.OpenGLBlitter.SDI.Enable", true);
    CPbufferWindow window{16, 8};
    ASSERT_EQ(window.GetFailure(), "");
    {
        // No board here: nothing opens, and the setting waits for the machine that has one.
        CKvOpenGLBlitter blitter{0};
        auto device = std::make_unique<CSoftwareSdiBoard>();
        device->present = false;
        blitter.SetSdiDevice(std::move(device));
        ASSERT_TRUE(blitter.Initialize(&window));
        EXPECT_FALSE(blitter.IsSdiRunning());
        EXPECT_TRUE(Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", false));
    }
    CKvOpenGLBlitter blitter{0};
    blitter.SetSdiDevice(std::make_unique<CSoftwareSdiBoard>());
    ASSERT_TRUE(blitter.Initialize(&window));
    ASSERT_TRUE(blitter.IsSdiRunning());
    CPbufferWindow secondary{8, 4, 60.0, &window};
    ASSERT_EQ(secondary.GetFailure(), "");
    ASSERT_TRUE(blitter.AttachSecondaryDisplay(&secondary));
    EXPECT_FALSE(blitter.IsSdiRunning()) << "the two exclude each other";
    EXPECT_FALSE(Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", true));
    auto still = CKvImageBuffer::Create(
        2, 2, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    CKvFrameBuffer* images[] = {still.get()};
    blitter.SetViewImages(images, 1);
    blitter.Update(true);
    EXPECT_EQ(blitter.GetViewRect(true), (CKvRect{0, 0, 8, 4})) << "the picture is laid out for the secondary display";
    EXPECT_EQ(secondary.GetSwapCount(), 1);
    ASSERT_TRUE(blitter.AttachSecondaryDisplay(&secondary)) << "the same display again";
    EXPECT_EQ(secondary.GetSwapCount(), 1);
    ASSERT_TRUE(blitter.AttachSecondaryDisplay(nullptr));
}

TEST(SdiSystemDevice, FindsNoBoard) {
    const auto device = CreateSystemSdiDevice();
    EXPECT_FALSE(device->Probe());
}
