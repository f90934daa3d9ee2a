#include "app/Application.h"

#include <algorithm>
#include <cmath>

#include "app/actions/ScrubJogController.h"
#include "composition/ScreenLayout.h"
#include "panels/grading/GradingPanelFrame.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/ColourReadout.h"
#include "playback/display/OpenGLBlitter.h"
#include "ui/core/Event.h"
#include "ui/core/WindowContainer.h"

// The viewer's mouse: the picture dragged, zoomed and stepped through, the split moved, and the drags that go on
// from one pass of the loop to the next.

bool CKvApplication::Tick() {
    const bool busy = KvosApp::Tick();
    if (!m_engine) return busy;
    const CKvPoint pointer = GetPointer();
    if (m_viewDrag) {
        // Picture y grows upwards.
        std::int32_t panX = 0, panY = 0;
        UnpackViewPan(m_engine->GetViewPan(), panX, panY);
        panX += pointer.x - m_viewDragOrigin.x;
        panY += m_viewDragOrigin.y - pointer.y;
        m_engine->SetViewZoom(m_engine->GetViewZoom(), PackViewPan(panX, panY));
        m_viewDragOrigin = pointer;
        RequestPictureRedraw();
    }
    if (CKvScrubJogController* scrub = m_actionSet.GetScrubJogController()) scrub->Advance(pointer);
    return busy;
}

void CKvApplication::ZoomIn(bool) {
    m_actionSet.GetContext().execute("Zoom_and_Pan.ZoomPlus", CKvCommandMessage(CKvString("Zoom_and_Pan.ZoomPlus")));
    RequestPictureRedraw();
}

void CKvApplication::ZoomOut(bool) {
    m_actionSet.GetContext().execute("Zoom_and_Pan.ZoomMinus", CKvCommandMessage(CKvString("Zoom_and_Pan.ZoomMinus")));
    RequestPictureRedraw();
}

void CKvApplication::DragSplit(const CKvPoint& point) {
    const CKvOpenGLBlitter* display = GetDisplayOutput();
    if (display == nullptr) return;
    const CKvRect area = display->GetPictureRect();
    const CKvScreenLayout* layout = display->GetScreenLayout();
    const bool alongHeight = layout != nullptr && layout->IsVertical();
    if (alongHeight && area.Height() > 0) {
        m_splitY = std::clamp(m_splitY + double(m_splitDragOrigin.y - point.y) / area.Height(), 0.0, 1.0);
    } else if (!alongHeight && area.Width() > 0) {
        m_splitX = std::clamp(m_splitX + double(m_splitDragOrigin.x - point.x) / area.Width(), 0.0, 1.0);
    }
    m_splitDragOrigin = point;
}

bool CKvApplication::HandleMouse(const CKvMouseEvent& event) {
    if (!IsGuiOn() || !m_engine || (event.target != nullptr && event.target != GetOwnTarget())) return false;
    const CKvOpenGLBlitter* display = GetDisplayOutput();
    const CKvPoint point{event.x, event.y};
    const CKvRect picture = display != nullptr ? display->GetPictureRect() : CKvRect{};
    const bool onPicture = (GetSecondaryWidget() == nullptr || event.onSecondaryDisplay) && point.x >= picture.left &&
                           point.x < picture.right && point.y >= picture.top && point.y < picture.bottom;
    // A press that a window under the pointer left alone (an empty stretch of a panel, a scope's frame) is no press
    // on the viewer: the editor would put its note or point where the panel lies, and take the typing with it.
    const bool press = event.IsButtonPress() || event.Is(EMouseKind::LeftDoubleClick) ||
                       event.Is(EMouseKind::RightDoubleClick) || event.Is(EMouseKind::MiddleDoubleClick);
    const bool overWindow = press && GetRootContainer().ChildAt(point, event.onSecondaryDisplay) != nullptr;
    // The shown clip editor (a mask's points, the pan and scan widget, a note) takes the viewer's mouse first; the
    // capture keeps its drags going off the picture.
    if (m_gradingPanel != nullptr && !overWindow && m_gradingPanel->HandleViewerMouse(event)) {
        if (event.Is(EMouseKind::LeftPress) || event.Is(EMouseKind::RightPress)) SetCapture(GetOwnTarget(), false);
        if (event.Is(EMouseKind::LeftRelease) || event.Is(EMouseKind::RightRelease)) ReleaseCapture(GetOwnTarget());
        return true;
    }
    CKvScrubJogController* scrub = m_actionSet.GetScrubJogController();
    // Off the picture only the wheel, the right button and the moves of a scrub are the viewer's.
    if (!onPicture && !event.Is(EMouseKind::Wheel) && !event.Is(EMouseKind::RightPress) &&
        !event.Is(EMouseKind::RightRelease) && !(event.Is(EMouseKind::Move) && scrub && scrub->IsActive()))
        return false;
    const auto post = [this](const char* name) {
        PostCommand(std::make_unique<CKvCommandMessage>(CKvString(name)), 0.0);
    };
    // With the picture on an SDI monitor the pointer is over none of it, unless relative mouse mode draws it there.
    const bool relative = IsRelativeMouseMode();
    const bool viewer = relative || display == nullptr || !display->IsSdiRunning();
    switch (event.kind) {
        case EMouseKind::Move:
            if (viewer && m_readout != nullptr && m_readout->IsVisible()) RequestRedraw();
            // The drawn pointer follows into the picture, which does not change by itself while stopped.
            if (viewer && relative && m_engine->GetState() == EPlaybackState::Stopped) RequestPictureRedraw();
            if (!event.control) {
                m_splitDrag = false;
            } else if (m_splitDrag) {
                DragSplit(point);
                RequestPictureRedraw();
            } else {
                m_splitDrag = true;
                m_splitDragOrigin = point;
            }
            return true;
        case EMouseKind::LeftPress:
        case EMouseKind::RightPress:
            if (event.Is(EMouseKind::LeftPress) && !viewer) return true;
            if (event.Is(EMouseKind::LeftPress)) {
                if (m_readout != nullptr) m_readout->SetVisible(true);
                SetFocus(nullptr);  // a click on the picture takes the keys from an edit box
            }
            // Relative mouse mode holds the capture already: a press only locks it.
            SetCapture(GetOwnTarget(), relative && event.Is(EMouseKind::LeftPress));
            return true;
        case EMouseKind::MiddlePress:
            if (viewer) {
                m_viewDrag = true;
                m_viewDragOrigin = point;
            }
            SetCapture(GetOwnTarget(), false);
            return true;
        case EMouseKind::LeftRelease:
        case EMouseKind::MiddleRelease:
        case EMouseKind::RightRelease:
            if (event.Is(EMouseKind::MiddleRelease)) m_viewDrag = false;
            if (event.Is(EMouseKind::LeftRelease) && viewer && m_readout != nullptr) m_readout->SetVisible(false);
            if (event.Is(EMouseKind::RightRelease) && scrub != nullptr) scrub->End();
            if (relative) {
                SetCapture(GetOwnTarget(), false);  // the mode keeps the capture, unlocked
            } else {
                ReleaseCapture(GetOwnTarget());
            }
            return true;
        case EMouseKind::Wheel: {
            if (event.control) {
                if (!viewer) return true;
                if (event.wheelDelta > 0)
                    ZoomIn(event.shift);
                else
                    ZoomOut(event.shift);
                return true;
            }
            if (!event.shift) {
                post(event.wheelDelta > 0 ? "Playback.SingleForward" : "Playback.SingleBack");
                return true;
            }
            // Shift: a shuttle in tenths of the base rate.
            const double base = m_engine->GetBaseFrameRate();
            const EPlaybackState state = m_engine->GetState();
            double speed = state == EPlaybackState::Stopped ? 0.0 : m_engine->GetPlaybackRate() / base;
            if (state == EPlaybackState::PlayingBackward) speed = -speed;
            speed += event.wheelDelta > 0 ? 0.1 : -0.1;
            const bool pause = std::abs(speed) < 0.1;
            post(pause ? "Playback.Pause" : speed < 0 ? "Playback.Backward" : "Playback.Forward");
            const double rate = pause ? base : base * std::abs(speed);
            PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Playback.SetFps"), rate), 0.0);
            return false;
        }
        default:
            return false;
    }
}
