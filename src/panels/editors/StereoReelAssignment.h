#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Rect.h"
#include "core/SharedObject.h"
#include "core/Thread.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Window.h"

class CKvAsset;
class CKvEventQueue;
class CKvReel;
class IKvFrameCache;
class CKvShotClip;
class CKvStereoPanel;
class CKvStereoReelAssignmentPage;
class CKvThumbnail;
class CKvTimelineReel;

/// One of the page's two pictures, 160 by 90: it draws its thumbnail, scrubs it along its bar and starts the drag
/// of its eye.
class CKvStereoThumbnailSlot final : public CKvWindow {
public:
    CKvStereoThumbnailSlot(CKvWindowContainer* parent, CKvStereoReelAssignmentPage& page, bool rightEye);

    /// Shows the thumbnail (the page's) in the slot; null hides the slot.
    void SetThumbnail(CKvThumbnail* thumbnail);
    [[nodiscard]] CKvThumbnail* GetThumbnail() const { return m_thumbnail; }
    [[nodiscard]] bool IsRightEye() const { return m_rightEye; }

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    CKvStereoReelAssignmentPage& m_page;
    const bool m_rightEye;
    CKvThumbnail* m_thumbnail = nullptr;  // the page's
    bool m_hover = false;
    bool m_scrubbing = false;
    bool m_dragPending = false;
};

/// The drag of one eye's picture out of its slot.
class CKvStereoThumbnailDragItem final : public CKvDragPayload {
public:
    CKvStereoThumbnailDragItem(CKvStereoReelAssignmentPage& page, bool rightEye);
    void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) override;

    [[nodiscard]] CKvStereoReelAssignmentPage& GetPage() const { return m_page; }
    [[nodiscard]] bool IsRightEye() const { return m_rightEye; }

private:
    CKvStereoReelAssignmentPage& m_page;
    const bool m_rightEye;
};

/// The Reel Assignment page: the pictures of the reels that feed the shot's eyes, in a left, a right or the mono
/// zone, and the drops that change them: a sequence from a browser replaces an eye, makes a mono shot stereo or a
/// stereo shot mono, or finds its partner on the Auto zone; an eye's own picture dragged to the other side flips
/// the eyes, and onto the mono zone keeps only that eye. Each change is one edit of the player, made on the shot
/// that took the drop. The thumbnails render on the kept "ManualStereoPair" thread, which posts its repaint.
/// Main thread only, the thread aside.
class CKvStereoReelAssignmentPage final : public CKvWindow, private CKvThread {
public:
    enum EZone : std::uint32_t { AutoZone, LeftZone, CentreZone, RightZone, kZoneCount };
    /// The thread's message that the pictures are in.
    static constexpr const char* kRenderedMessage = "StereoThumbnailsRendered";

    CKvStereoReelAssignmentPage(CKvWindowContainer* parent, CKvStereoPanel& panel);
    ~CKvStereoReelAssignmentPage() override;
    CKvStereoReelAssignmentPage(const CKvStereoReelAssignmentPage&) = delete;
    CKvStereoReelAssignmentPage& operator=(const CKvStereoReelAssignmentPage&) = delete;

    /// Rebuilds the pictures for the panel's shot, while the page is on screen.
    void Refresh();

    // The assignments, each one edit of the player on the panel's shot.
    void FlipEyes();
    /// Keeps the eye that was not dragged: the right eye's picture dragged keeps the right reel alone.
    void ConvertToMono(bool keepRightEye);
    void ConvertToMonoWithSource(CKvTimelineReel& reel);
    void ConvertToStereo(CKvTimelineReel& reel, bool rightEye);
    void ReplaceEye(CKvTimelineReel& reel, bool rightEye);
    void FindEye();
    void FindEyeForSource(CKvTimelineReel& reel);

    [[nodiscard]] const CKvRect& GetZone(EZone zone) const { return m_zones[zone]; }
    [[nodiscard]] CKvStereoThumbnailSlot& GetSlot(bool rightEye) const { return *m_slots[rightEye ? 1 : 0]; }
    [[nodiscard]] bool IsStereoTimeline() const { return m_stereoTimeline; }
    [[nodiscard]] bool HasRightEye() const { return m_hasRightEye; }
    /// 1 normal, 2 the left eye is unknown, 3 the right eye is unknown.
    [[nodiscard]] std::int32_t GetLabelState() const { return m_labelState; }
    /// A zone is marked as the place a dragged picture or sequence would land.
    [[nodiscard]] bool IsHighlightShown() const;
    /// The drag of an eye's picture starts (a slot's) and ends (the payload's).
    void BeginThumbnailDrag(bool rightEye, const CKvPoint& offset);
    void EndThumbnailDrag() { m_dragSource = 1; }
    /// A slot scrubbed its thumbnail: the pictures render again.
    void RestartRendering();
    /// The zone under a point of the page, Auto first; kZoneCount for none.
    [[nodiscard]] EZone ZoneAt(const CKvPoint& point) const;

    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

private:
    void Run() override;
    void StopRendering();
    /// The reel of a dropped sequence in the shot's timeline, opened there when new; null when none reads.
    [[nodiscard]] CKvTimelineReel* DroppedReel(const CKvDragPayload& payload) const;
    /// One assignment: the edit of the player around `change`, then the views follow.
    void Assign(const char* description, const std::function<void(CKvShotClip&)>& change);
    /// Pairs `reel` with its camera partner; false when it has none.
    bool Pair(CKvShotClip& shot, CKvTimelineReel& reel);
    void PlaceSlots(bool animate);
    void ShowHighlight(EZone zone);
    void HideHighlight();

    CKvStereoPanel& m_panel;
    IKvFrameCache* m_cache = nullptr;  // the player's, while the thread runs
    CKvEventQueue* m_queue = nullptr;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<CKvWindow> m_highlight;                     // over the zone under a drag
    std::array<CKvRef<CKvAsset>, 2> m_assets;                   // keep the scanned reels that the thumbnails read
    std::array<std::unique_ptr<CKvThumbnail>, 2> m_thumbnails;  // left (the mono one) and right; read by the thread
    std::array<CKvStereoThumbnailSlot*, 2> m_slots{};           // children
    std::unique_ptr<CKvStereoThumbnailDragItem> m_dragItem;
    std::array<CKvRect, kZoneCount> m_zones{};
    bool m_stereoTimeline = false;
    bool m_hasRightEye = false;
    bool m_animate = false;
    std::int32_t m_dragSource = 1;  // 1 none, 2 the left picture is dragged, 3 the right one
    std::int32_t m_labelState = 1;
};

/// The Reel Assignment tab: a plain window that holds the page at its top, as wide as the tab and 320 high, or as
/// high as the tab when that is less.
class CKvStereoReelAssignmentTab final : public CKvWindow {
public:
    CKvStereoReelAssignmentTab(CKvWindowContainer* parent, CKvStereoPanel& panel);
    [[nodiscard]] CKvStereoReelAssignmentPage& GetPage() const { return *m_page; }
    void OnSizeChanged(std::int32_t newHeight) override;

private:
    CKvStereoReelAssignmentPage* m_page;  // a child
};

/// The source path as the page writes it under a picture: with more than two folders, the last three and the file,
/// each after a "\"; one element a line.
[[nodiscard]] CKvString StereoShortSourcePath(const CKvString& path);
