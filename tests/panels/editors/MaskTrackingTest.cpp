// Tracking a mask through a shot in the mask editor: pictures that ffmpeg makes, served by a frame cache of the
// test's, one step a frame on the editor's tracking thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "EditorsRig.h"
#include "grading/Mask.h"
#include "media/cache/FrameCacheEntry.h"
#include "panels/editors/MaskEditor.h"
#include "support/Shell.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/dialogs/MessageDialog.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

/// Serves frame n of a textured 64-pixel square over grey that ffmpeg moves by (+4, +2) pixels a frame, from
/// (100, 80); keys become frames in the order they are first asked for, which is the tracker's frame order. The
/// frames listed as missing have no picture.
class MovingSquareCache final : public IKvFrameCache {
public:
    explicit MovingSquareCache(int frames) {
        m_bytes = Shell(
            "ffmpeg -v error -f lavfi -i color=c=0x606060:s=320x240 -f lavfi -i \"color=c=black:s=64x64,"
            "format=rgb24,geq=r='mod(X*X*7+Y*Y*13+X*Y*5,256)':g='mod(X*X*11+Y*Y*3+X*Y*17,256)'"
            ":b='mod(X*X*5+Y*Y*19+X*Y*3,256)'\" -filter_complex \"[0]format=rgb24[b];[b][1]overlay="
            "x=100+4*n:y=80+2*n:format=rgb\" -frames:v " +
            std::to_string(frames) + " -pix_fmt rgb24 -f rawvideo -");
    }
    [[nodiscard]] bool Loaded() const { return m_bytes.size() >= std::size_t{3} * kWidth * kHeight; }

    bool Request(const CKvString&, std::int32_t, std::int32_t, const CKvMetadata*) override { return true; }
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t, bool& noPicture, CKvString& error,
                             const CKvMetadata*) override {
        (void)error;
        const std::lock_guard lock(m_mutex);
        const auto [found, added] = m_frames.try_emplace(key.GetText(), static_cast<int>(m_frames.size()));
        const int frame = found->second;
        const std::size_t frameBytes = std::size_t{3} * kWidth * kHeight;
        if (missing.contains(frame) || (frame + 1) * frameBytes > m_bytes.size()) {
            noPicture = true;
            return nullptr;
        }
        auto& entry = m_entries[key.GetText()];
        if (!entry) {
            entry = std::make_unique<CKvFrameCacheEntry>(key, 0, 0, nullptr);
            auto picture = std::make_unique<CKvImageBuffer>();
            EXPECT_TRUE(picture->Allocate(kWidth, kHeight, 3, true, 0));
            std::uint8_t* const* rows = picture->GetWritableRows();
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(rows[y], m_bytes.data() + frame * frameBytes + std::size_t(y) * kWidth * 3, kWidth * 3);
            entry->SetFrame(std::move(picture), CKvString());
        }
        return entry.get();
    }
    CKvFrameCacheEntry* LockIfReady(const CKvString& key) override {
        bool noPicture = false;
        CKvString error;
        return Lock(key, 0, noPicture, error, nullptr);
    }
    CKvFrameCacheEntry* Unlock(const CKvString& key) override {
        const std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(key.GetText());
        return found != m_entries.end() ? found->second.get() : nullptr;
    }
    bool IsRunning() override { return true; }

    std::set<int> missing;  // set before tracking starts

private:
    std::mutex m_mutex;
    std::string m_bytes;
    std::map<std::string, int> m_frames;
    std::map<std::string, std::unique_ptr<CKvFrameCacheEntry>> m_entries;
};

class MaskTracking : public ::testing::Test, protected EditorsRig {
protected:
    /// `squeeze` > 1: the mask is drawn on a reference that many times as wide as the pictures, as on an
    /// anamorphic sequence loaded squeezed.
    explicit MaskTracking(double squeeze = 1) : EditorsRig(std::make_unique<MovingSquareCache>(4)), squeeze(squeeze) {
        shot = static_cast<CKvShotClip*>(PlayClip(EKvClipKind::Shot, TestShot(0, 4)));
        mask = new CKvMaskEditor(host.root.get(), editorHost);
        editor = mask;
        mask->SetGeometry({0, 0, 900, 260}, true);
        // A rectangle inside the square of frame 0, in the mask's units: the pictures' pixels, squeezed across.
        CKvMask& model = shot->GetHeldMask();
        model.SetReferenceSize(squeeze * kWidth, kHeight);
        CKvMaskContour& contour = model.EditActiveContour();
        for (const auto& [x, y] : {std::pair{110.0, 90.0}, {154.0, 90.0}, {154.0, 134.0}, {110.0, 134.0}})
            contour.AddPoint({squeeze * x, y, 0}, 0);
        contour.RebuildCurrentShape();
        mask->SetClip(shot);
    }
    MovingSquareCache& Cache() const { return dynamic_cast<MovingSquareCache&>(player.engine->GetFrameCache()); }
    /// Runs the editor's messages until tracking ends; false when it does not within a minute.
    bool TrackToTheEnd() {
        mask->TrackObject();
        for (int i = 0; i < 6000 && mask->IsTracking(); ++i) {
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !mask->IsTracking();
    }
    const CKvMaskContour& Contour() const {
        const CKvMaskData& data = shot->GetHeldMask().Data();
        return data.contours.at(static_cast<std::size_t>(data.activeContour));
    }

    /// Tracks through the four frames: the shape follows the square, whose step is (4 squeeze, 2) in mask units,
    /// as one undo step.
    void FollowTheSquare() {
        ASSERT_TRUE(Cache().Loaded()) << "ffmpeg made no frames";
        const std::int32_t steps = UndoSteps();
        ASSERT_TRUE(TrackToTheEnd());
        EXPECT_EQ(UndoSteps(), steps + 1) << "the whole tracking is one step";
        EXPECT_FALSE(player.engine->HasStatusFlags());
        EXPECT_EQ(player.engine->GetCurrentFrame(), 3);
        for (int frame = 1; frame <= 3; ++frame) {
            const std::vector<SKvMaskVertex> shape = Contour().ShapeAt(frame);
            ASSERT_EQ(shape.size(), 4u);
            // Within an eighth of a pixel a frame, and the thinning's tolerance of one unit between the kept keys.
            const double across = frame == 3 ? 0.125 * frame * squeeze : squeeze, down = frame == 3 ? 0.125 * frame : 1;
            EXPECT_NEAR(shape[0].x, squeeze * (110 + 4 * frame), across) << frame;
            EXPECT_NEAR(shape[0].y, 90 + 2 * frame, down) << frame;
            EXPECT_NEAR(shape[2].x - shape[0].x, 44 * squeeze, 1e-6) << "the shape moves whole";
        }
        CKvUndoManager::Instance().Undo(false);
        EXPECT_NEAR(Contour().ShapeAt(3)[0].x, squeeze * 110, 1e-9);
    }

    const double squeeze;
    CKvShotClip* shot = nullptr;
    CKvMaskEditor* mask = nullptr;
};

struct AnamorphicMaskTracking : MaskTracking {
    AnamorphicMaskTracking() : MaskTracking(2) {}
};

}  // namespace

TEST_F(MaskTracking, TheMaskFollowsASquareThatMovesFourAcrossAndTwoDownAFrame) {
    FollowTheSquare();
}

TEST_F(AnamorphicMaskTracking, OnASqueezedSequenceTheMaskMovesByTheSquaresStepInItsOwnUnits) {
    FollowTheSquare();
}

TEST_F(MaskTracking, AMissingFrameStopsTheTrackingWithoutKeysBeyondIt) {
    ASSERT_TRUE(Cache().Loaded());
    Cache().missing = {2};
    ASSERT_TRUE(TrackToTheEnd());
    EXPECT_FALSE(player.engine->HasStatusFlags());
    EXPECT_EQ(player.engine->GetCurrentFrame(), 1) << "where the step stopped";
    EXPECT_TRUE(Contour().IsPointKeyedAt(0, 1));
    EXPECT_FALSE(Contour().IsPointKeyedAt(0, 2));
    EXPECT_FALSE(Contour().IsPointKeyedAt(0, 3));
    EXPECT_NEAR(Contour().ShapeAt(1)[0].x, 114, 0.125);
    // The colourist is told why.
    const CKvMessageDialog* box = nullptr;
    for (CKvWindow* child : host.root->GetChildren())
        if (child->IsKindOf<CKvMessageDialog>()) box = static_cast<const CKvMessageDialog*>(child);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), CKvString("Mask Tracking Failed"));
    EXPECT_NE(std::string(box->GetText().GetText()).find("could not be loaded"), std::string::npos)
        << box->GetText().GetText();
}

TEST_F(MaskTracking, AnUndoOfTheMaskWhileItIsTrackedEndsTheTrackingAndLeavesTheMaskAsBefore) {
    ASSERT_TRUE(Cache().Loaded());
    mask->TrackObject();
    ASSERT_TRUE(mask->IsTracking());
    CKvUndoManager::Instance().Undo(false);
    EXPECT_FALSE(mask->IsTracking());
    EXPECT_FALSE(player.engine->HasStatusFlags());
    // A step's result already posted lands nowhere.
    for (int i = 0; i < 20; ++i) {
        host.Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int frame = 1; frame <= 3; ++frame) EXPECT_FALSE(Contour().IsPointKeyedAt(0, frame)) << frame;
    EXPECT_NEAR(Contour().ShapeAt(3)[0].x, 110, 1e-9);
}

TEST_F(MaskTracking, WithoutFootageUnderTheMaskNothingStarts) {
    CKvMaskClip alone{0, 4, nullptr};
    alone.GetHeldMask().SetReferenceSize(kWidth, kHeight);
    mask->SetClip(&alone);
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    mask->TrackObject();
    EXPECT_FALSE(mask->IsTracking());
    EXPECT_FALSE(player.engine->HasStatusFlags());
    mask->SetClip(nullptr);
}
