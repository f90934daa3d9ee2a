#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "ui/core/Window.h"

class CKvRasterImage;

/// The scroll bar of the widget set: a dark track 15 pixels thick with a lighter thumb, and arrow buttons drawn
/// while the pointer is over it. It scrolls an abstract range (total, page, position, in units of the owner's
/// choosing) and tells one listener window when the position changes. Main thread only.
class CKvScrollBar : public CKvWindow {
public:
    static constexpr std::int32_t kThickness = 15;

    /// A hidden bar 15 pixels thick along `rect`; `listener` (may be null, not owned) hears position changes.
    CKvScrollBar(CKvWindowContainer* parent, const CKvRect& rect, bool vertical, CKvWindow* listener);
    ~CKvScrollBar() override;

    bool OnEvent(CKvEvent& event) override;
    /// A window turned modal and took the input, or the bar was hidden: the thumb's drag ends, or it would follow
    /// a pointer with no button.
    void CancelDrag() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Keeps the thickness.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    /// Tells the listener (`OnScrollBarChanged`).
    virtual void NotifyListener();

    /// Total becomes at least the page; the position is lowered into the range. No notification.
    void SetRange(std::uint64_t total, std::uint64_t page);
    /// A page step of 0 means the page.
    void SetSteps(std::uint64_t lineStep, std::uint64_t pageStep);
    void SetPosition(std::uint64_t position, bool notify);
    void StepForward(std::uint64_t amount, bool notify);
    void StepBack(std::uint64_t amount, bool notify);
    /// Derives the track and thumb colours from `colour`.
    void SetColour(std::uint32_t colour);

    [[nodiscard]] std::uint64_t GetTotal() const { return m_total; }
    [[nodiscard]] std::uint64_t GetPage() const { return m_page; }
    [[nodiscard]] std::uint64_t GetPosition() const { return m_position; }
    [[nodiscard]] std::uint64_t GetLineStep() const { return m_lineStep; }
    [[nodiscard]] std::uint64_t GetPageStep() const { return m_pageStep; }
    [[nodiscard]] bool IsVertical() const { return m_vertical; }
    [[nodiscard]] CKvWindow* GetListener() const { return m_listener; }
    void SetListener(CKvWindow* listener) { m_listener = listener; }
    [[nodiscard]] const CKvRect& GetThumbRect() const { return m_thumbRect; }
    [[nodiscard]] std::uint32_t GetTrackColour() const { return m_trackColour; }
    [[nodiscard]] std::uint32_t GetLightColour() const { return m_lightColour; }

private:
    [[nodiscard]] std::uint64_t MaxPosition() const { return m_total - m_page; }
    /// The step along the bar's half that holds the point (`local` in bar coordinates).
    void PageTowards(const CKvPoint& local);
    void DragThumb(const CKvMouseEvent& mouse);
    void UpdateArrowHover(const CKvPoint& local);
    [[nodiscard]] std::unique_ptr<CKvRasterImage> TintedArrow(const char* name) const;

    std::uint64_t m_total = 100;
    std::uint64_t m_page = 100;
    std::uint64_t m_position = 0;
    std::uint64_t m_lineStep = 8;
    std::uint64_t m_pageStep = 100;
    bool m_vertical;
    CKvWindow* m_listener;                        // not owned
    std::unique_ptr<CKvRasterImage> m_backArrow;  // tinted copies of the bundle's arrows
    std::unique_ptr<CKvRasterImage> m_forwardArrow;
    CKvRect m_backArrowRect;
    CKvRect m_forwardArrowRect;
    CKvRect m_thumbRect;
    bool m_backArrowHovered = false;
    bool m_arrowPressed = false;
    bool m_arrowHovered = false;
    bool m_thumbDragging = false;
    CKvPoint m_dragAnchor;
    bool m_hot = false;
    std::uint32_t m_trackColour = 0xFF373737u;
    std::uint32_t m_lightColour = 0;
    float m_lightnessStep = 0;
};

/// For the open lists of drop-downs and menus, `rowHeight` pixels a row: cuts whole rows from a list rect (parent
/// coordinates; the parent's content origin lies at `parentOrigin` on a display `displayHeight` high) where it
/// leaves the display, keeping at least one, and shows `bar` along the cut list, scrolling `count` rows, or hides
/// it when every row fits.
void FitRowsToDisplay(CKvRect& rect, const CKvPoint& parentOrigin, std::int32_t displayHeight, std::int32_t count,
                      std::int32_t rowHeight, CKvScrollBar& bar);
/// Scrolls `bar` (a row a step) the least that shows `row` (taken as 0 when negative); nothing while it is hidden.
void ScrollRowIntoView(CKvScrollBar& bar, std::int32_t row);
/// One row down for a wheel turned towards the user (a positive delta), else one row up; nothing while hidden.
void ScrollRowsByWheel(CKvScrollBar& bar, std::int32_t wheelDelta);
/// The first row shown of `count` rows, and one past the last: all of them while `bar` is hidden.
[[nodiscard]] std::pair<std::int32_t, std::int32_t> ShownRows(const CKvScrollBar& bar, std::int32_t count);
