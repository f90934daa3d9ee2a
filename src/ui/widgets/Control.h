#pragma once

#include "ui/core/Window.h"

class CKvFrameBuffer;
class IKvPainter;

/// The base of the framed controls (buttons, edit boxes, drop-downs): a rounded frame drawn from a frame image.
/// Visible controls of this base that touch side by side with equal tops and bottoms join into one segmented
/// frame: square corners and no border margin where they meet, rounded outer ends. The joined state lives in the
/// border margins (1 on a free side, 0 on a joined one; always 1 at the top and bottom). Main thread only.
class CKvControl : public CKvWindow {
public:
    CKvControl(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool noSurface, const CKvString& name);
    ~CKvControl() override;

    void SetVisible(bool visible) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    /// Stores the free sides, sets the border margins from them and repaints; nothing when both are unchanged.
    virtual void SetJoined(bool leftFree, bool rightFree);

    /// Recomputes the free sides from the siblings; `recurse` lets the touching siblings recompute theirs.
    void UpdateJoin(bool recurse);
    void SetJoinEnabled(bool enabled);
    [[nodiscard]] bool IsJoinEnabled() const { return m_joinEnabled; }
    [[nodiscard]] bool IsLeftFree() const { return m_leftFree; }
    [[nodiscard]] bool IsRightFree() const { return m_rightFree; }

protected:
    /// Clears the surface with the background and draws `cell` of `image` (split at `split`) over `destination`;
    /// a joined side is drawn from the square-cornered twin one cell width to the right.
    void DrawFrame(IKvPainter& painter, const CKvFrameBuffer& image, const CKvRect& cell, const CKvPoint& split,
                   const CKvRect& destination);

private:
    /// Lets the controls that touch `around` side by side recompute their free sides.
    void RefreshNeighbours(const CKvRect& around);

    bool m_leftFree = false;
    bool m_rightFree = false;
    bool m_joinEnabled = true;
};
