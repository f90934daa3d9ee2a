#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "ui/core/Window.h"

class CKvPlaybackEngine;
class CKvRasterImage;
class CKvScrollBar;

/// The column at the render dialog's left: one row per timeline of the player's composition, each with a
/// 160 x 120 picture of its first playhead's frame and its title, one of them marked as the current one. The
/// pictures are rendered on the processor by a kept worker ("RenderNodeDialog TimeLineSelector") from a copy of
/// the composition, as a render draws them, at a quarter of the size; the live playheads and the GPU are not
/// involved. The worker only hands its pictures over and posts, and the rows change on the main thread alone.
/// Clicks hit the rows as they are drawn: the selected row is taller and its neighbours are too.
class CKvTimelineSelector final : public CKvWindow {
public:
    static constexpr std::int32_t kRowHeight = 150;
    static constexpr std::int32_t kTop = 20;
    static constexpr std::int32_t kThumbWidth = 160;
    static constexpr std::int32_t kThumbHeight = 120;

    /// `changed` runs on the main thread after every change of the rows or the selection. `engine` is not owned.
    CKvTimelineSelector(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine,
                        std::function<void()> changed);
    /// Stops the worker after its current picture.
    ~CKvTimelineSelector() override;

    /// Rebuilds the rows from the composition, selects the current playhead's timeline and renders the pictures
    /// again from the first row. Never waits for the worker: a picture of the old rows is dropped.
    void Refresh();
    /// Selects the current playhead's timeline when the rows still match the composition.
    void SelectCurrent();

    [[nodiscard]] std::int32_t GetSelectedIndex() const { return m_selected; }
    [[nodiscard]] std::int32_t GetCount() const { return static_cast<std::int32_t>(m_items.size()); }
    [[nodiscard]] const CKvString& GetName(std::int32_t index) const { return m_items[std::size_t(index)].name; }
    /// Null while the row's picture is not rendered.
    [[nodiscard]] const CKvRasterImage* GetThumbnail(std::int32_t index) const {
        return m_items[std::size_t(index)].thumbnail.get();
    }
    [[nodiscard]] bool IsScrollBarShown() const;
    [[nodiscard]] const CKvScrollBar& GetScrollBar() const { return *m_scrollBar; }
    /// The rect of a row as it is drawn (local coordinates), and the row under a local point (-1 for none).
    [[nodiscard]] CKvRect GetRowRect(std::int32_t index) const;
    [[nodiscard]] std::int32_t RowAt(const CKvPoint& point) const;
    /// True until every picture asked for by the last `Refresh` has come back or failed.
    [[nodiscard]] bool IsRendering() const { return m_waiting > 0; }

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;

private:
    struct Item {
        CKvString name;
        std::unique_ptr<CKvRasterImage> thumbnail;
    };
    /// A picture to render, or one rendered (null when none resulted), tagged with the rows it belongs to.
    struct Job {
        std::uint64_t generation = 0;
        std::int32_t index = 0;
        CKvString composition;  // the document's text with this timeline current
        std::int32_t frame = 0;
        std::unique_ptr<CKvRasterImage> picture;
    };
    class CWorker;

    void Select(std::int32_t index);
    void TakeResults();
    void UpdateScrollRange();
    [[nodiscard]] std::int32_t FirstShownRow() const;
    [[nodiscard]] std::int32_t PageRows() const;

    std::function<void()> m_changed;
    CKvPlaybackEngine* m_engine;
    std::unique_ptr<CKvScrollBar> m_scrollBar;
    std::vector<Item> m_items;
    std::int32_t m_selected = 0;
    std::uint64_t m_generation = 0;
    std::int32_t m_waiting = 0;  // pictures of this generation not yet back

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex: the worker takes from `m_jobs` and puts into `m_done`.
    std::vector<Job> m_jobs;
    std::vector<Job> m_done;
    std::uint64_t m_wanted = 0;  // the generation whose pictures are kept; older ones are dropped
    bool m_quit = false;
    std::unique_ptr<CWorker> m_worker;
};
