#include "app/KvosApp.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QUrl>
#include <QWheelEvent>

#include "app/HostWidget.h"
#include "app/PointerWindow.h"
#include "compositing/gl/GLRenderTarget.h"
#include "core/Clock.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/SdiOutput.h"
#include "ui/core/Event.h"
#include "ui/core/EventTarget.h"

namespace {

constexpr int kKeypadDecimalKeysym = 0xffae;  // X11's KP_Decimal: read as keypad period whatever the modifiers

std::uint64_t Now() {
    return CKvClock::Instance().Now();
}

/// A mouse event of the toolkit with the modifiers that Qt's input event carries.
std::unique_ptr<CKvMouseEvent> MouseEvent(CKvEventTarget* target, EMouseKind kind, const CKvPoint& at,
                                          const QInputEvent& input) {
    auto event = std::make_unique<CKvMouseEvent>(target, kind, at.x, at.y);
    const Qt::KeyboardModifiers modifiers = input.modifiers();
    event->shift = modifiers.testFlag(Qt::ShiftModifier);
    event->control = modifiers.testFlag(Qt::ControlModifier);
    event->alt = modifiers.testFlag(Qt::AltModifier);
    return event;
}

}  // namespace

void KvosApp::ShowPointer(bool show) {
    ShowCursor(show);
}

void KvosApp::ShowCursor(bool visible) {
    if (visible == m_cursorShown) return;
    m_cursorShown = visible;
    UpdateCursor();
}

void KvosApp::SetCursorShape(std::int32_t index) {
    if (index == m_cursorShape) return;
    m_cursorShape = index;
    UpdateCursor();
}

void KvosApp::SetAutoHide(bool on, std::uint64_t intervalNs) {
    constexpr std::uint64_t kShortest = 1'000'000'000;
    if (on == m_autoHide) return;
    m_autoHide = on;
    m_autoHideIntervalNs = std::max(intervalNs, kShortest);
    m_autoHideDeadline = Now() + m_autoHideIntervalNs;
    if (!on) m_autoHidden = false;
    UpdateCursor();
}

void KvosApp::UpdateCursor() {
    static constexpr Qt::CursorShape kShapes[] = {Qt::ArrowCursor,     Qt::ArrowCursor,     Qt::SizeHorCursor,
                                                  Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeVerCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor,
                                                  Qt::SizeFDiagCursor, Qt::CrossCursor,     Qt::IBeamCursor};
    Qt::CursorShape shape = Qt::BlankCursor;
    if (m_cursorShown && !m_autoHidden)
        shape = m_cursorShape >= 1 && m_cursorShape <= 11 ? kShapes[m_cursorShape] : Qt::ArrowCursor;
    if (int(shape) == m_appliedQtCursor || !m_mainWidget) return;
    m_appliedQtCursor = int(shape);
    m_mainWidget->setCursor(shape);
}

void KvosApp::SetCursorPos(const CKvPoint& point) {
    if (!m_mainWidget) return;
    QCursor::setPos(m_mainWidget->mapToGlobal(QPoint(point.x, point.y)));
    m_pointer = point;
    m_pointerMovedByProgram = true;
    if (m_relativeMouse.IsOn() && m_pointerWindow) m_pointerWindow->MoveTo(point);
}

void KvosApp::SetCursorPosGlobal(const CKvPoint& screenPoint) {
    if (!m_mainWidget) return;
    const QPoint local = m_mainWidget->mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
    SetCursorPos(CKvPoint{local.x(), local.y()});
}

void KvosApp::GrabMouse(bool secondary) {
    QWidget* widget = secondary && m_secondaryWidget ? m_secondaryWidget.get() : m_mainWidget.get();
    if (widget == nullptr) return;
    if (m_grabbingWidget != nullptr && m_grabbingWidget != widget) m_grabbingWidget->releaseMouse();
    widget->grabMouse(widget->cursor());
    m_grabbingWidget = widget;
}

void KvosApp::ReleaseGrab() {
    if (m_grabbingWidget != nullptr) m_grabbingWidget->releaseMouse();
    m_grabbingWidget = nullptr;
}

void KvosApp::NoteMouseActivity() {
    if (!m_autoHide) return;
    m_autoHideDeadline = Now() + m_autoHideIntervalNs;
    if (m_autoHidden) {
        m_autoHidden = false;
        UpdateCursor();
    }
}

void KvosApp::PostModifierChange(bool shift, bool ctrl, bool alt) {
    auto event = std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::ModifiersChanged, m_pointer.x, m_pointer.y);
    event->shift = shift;
    event->control = ctrl;
    event->alt = alt;
    PostPointerEvent(std::move(event));
}

CKvEventTarget* KvosApp::GetCaptureTarget() const {
    CKvEventTarget* capture = GetCapture();
    if (capture == m_ownTarget.get() && !IsCaptureLocked()) return nullptr;
    return capture;
}

bool KvosApp::OnFilesDropped(const std::vector<CKvString>& paths) {
    if (paths.size() != 1 || !GetFileExtension(paths[0]).EqualsNoCase(".kvev")) return false;
    if (!StartPlayback(paths[0], false, false))
        GetLog().Log("KvOS", "Cannot replay the event recording %s", paths[0].GetText());
    return true;
}

bool KvosApp::HandleKeyEvent(QKeyEvent& event) {
    event.accept();
    const bool pressed = event.type() == QEvent::KeyPress;
    if (!pressed && event.isAutoRepeat()) return true;  // X repeats a held key as release and press pairs
    if (!m_inputEnabled) return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    bool shift = modifiers.testFlag(Qt::ShiftModifier);
    int code = event.key();
    if (code == Qt::Key_Backtab) {
        code = Qt::Key_Tab;
        shift = true;
    }
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (code == Qt::Key_Enter) {
            code = Qt::Key_Return;
        } else {
            if (code == Qt::Key_Comma) code = Qt::Key_Period;
            code |= int(Qt::KeypadModifier);
        }
    } else if (event.nativeVirtualKey() == kKeypadDecimalKeysym) {
        code = int(Qt::Key_Period) | int(Qt::KeypadModifier);
    }
    switch (code) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_Menu:
            PostModifierChange(shift, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier));
            break;
        default:
            break;
    }
    const QString text = event.text();
    const char16_t character = !text.isEmpty() && text.at(0).unicode() >= 32 ? char16_t(text.at(0).unicode()) : 0;
    PostKeyEvent(std::uint32_t(code), character, pressed, shift, modifiers.testFlag(Qt::ControlModifier),
                 modifiers.testFlag(Qt::AltModifier));
    return true;
}

void KvosApp::PostMouse(const CKvHostWidget& widget, int kind, int x, int y, const QInputEvent& input,
                        std::int32_t wheelDelta) {
    auto event = MouseEvent(nullptr, EMouseKind(kind), CKvPoint{x, y}, input);
    event->onSecondaryDisplay = widget.IsSecondary() || m_relativeMouse.IsOn();
    event->wheelDelta = wheelDelta;
    PostPointerEvent(std::move(event));
    NoteMouseActivity();
}

void KvosApp::HandleTabletEvent(CKvHostWidget& widget, QTabletEvent& event) {
    event.accept();  // no mouse events are made from it
    const QPoint at = event.position().toPoint();
    const CKvPoint point{at.x(), at.y()};
    std::vector<CKvPenInput::SPost> posts;
    if (event.type() == QEvent::TabletPress) {
        posts = m_pen.Press(point, event.pressure());
    } else if (event.type() == QEvent::TabletMove) {
        posts = m_pen.Move(point, event.pressure());
    } else {
        posts = m_pen.Release(point, event.pressure());
    }
    for (const CKvPenInput::SPost& post : posts) {
        auto mouse = MouseEvent(nullptr, post.kind, post.at, event);
        mouse->onSecondaryDisplay = widget.IsSecondary() || m_relativeMouse.IsOn();
        mouse->fromTablet = true;
        mouse->pressure = post.pressure;
        PostPointerEvent(std::move(mouse));
    }
    NoteMouseActivity();
}

void KvosApp::HandlePenProximity(bool entered) {
    m_tickBusy = true;
    if (entered) {
        m_pen.EnterProximity();
        SetCursorShape(10);
        return;
    }
    const CKvPenInput::SPost left = m_pen.LeaveProximity();
    SetCursorShape(1);
    auto mouse = std::make_unique<CKvMouseEvent>(nullptr, left.kind, left.at.x, left.at.y);
    mouse->fromTablet = true;
    PostPointerEvent(std::move(mouse));
}

void KvosApp::HandleMouseEvent(CKvHostWidget& widget, QMouseEvent& event) {
    event.accept();
    int kind = int(EMouseKind::Move);
    if (event.type() != QEvent::MouseMove) {
        // Press, release and double click of the left, right and middle buttons, in that order.
        const int step = event.type() == QEvent::MouseButtonPress     ? 0
                         : event.type() == QEvent::MouseButtonRelease ? 1
                                                                      : 2;
        switch (event.button()) {
            case Qt::LeftButton:
                kind = int(EMouseKind::LeftPress) + step;
                break;
            case Qt::RightButton:
                kind = int(EMouseKind::RightPress) + step;
                break;
            case Qt::MiddleButton:
                kind = int(EMouseKind::MiddlePress) + step;
                break;
            default:
                return;  // other buttons are not ours
        }
    }
    const QPoint at = event.position().toPoint();
    PostMouse(widget, kind, at.x(), at.y(), event, 0);
}

void KvosApp::HandleWheelEvent(CKvHostWidget& widget, QWheelEvent& event) {
    event.accept();
    // Fine-grained wheels and touch pads send fractions of a notch; they count once a whole notch has gathered.
    m_wheelRemainder += event.angleDelta().y();
    const std::int32_t notches = m_wheelRemainder / 120;
    if (notches == 0) return;
    m_wheelRemainder -= notches * 120;
    const QPoint at = event.position().toPoint();
    PostMouse(widget, int(EMouseKind::Wheel), at.x(), at.y(), event, -notches * 120);
    PostMouse(widget, int(EMouseKind::Move), at.x(), at.y(), event, -notches * 120);
}

bool KvosApp::HandleDrop(QEvent& event) {
    auto& drop = static_cast<QDropEvent&>(event);
    const auto localPaths = [](const QMimeData* data, std::vector<CKvString>& paths) {
        if (data == nullptr || !data->hasUrls()) return false;
        for (const QUrl& url : data->urls()) {
            const QString path = url.toLocalFile();
            if (path.isEmpty() || !path.startsWith('/')) return false;
            paths.emplace_back(path.toUtf8().constData());
        }
        return !paths.empty();
    };
    std::vector<CKvString> paths;
    switch (event.type()) {
        case QEvent::DragEnter:
            if (!localPaths(drop.mimeData(), paths)) return false;
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            return true;
        case QEvent::DragMove:
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            return true;
        case QEvent::DragLeave:
            event.accept();
            return true;
        default:
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            if (localPaths(drop.mimeData(), paths) && !OnFilesDropped(paths)) OpenDroppedFiles(paths);
            return true;
    }
}

bool KvosApp::SetRelativeMouseMode(bool on, bool takeCapture) {
    return m_relativeMouse.Set(on, takeCapture);
}

void KvosApp::ToggleSdiMouse() {
    const CKvEventTarget* capture = GetCapture();
    if ((capture != nullptr && capture != m_ownTarget.get()) || IsCaptureLocked()) return;
    (void)SetRelativeMouseMode(!m_relativeMouse.IsOn(), true);
}

bool KvosApp::RelativeMouseHost::DrivesSdiOutput() const {
    return m_app.m_blitter && m_app.m_blitter->IsSdiRunning();
}

CKvPoint KvosApp::RelativeMouseHost::GetSdiPictureCentre() const {
    CKvGLRenderTarget* target = nullptr;
    if (m_app.m_blitter && m_app.m_blitter->GetSdiOutput() != nullptr)
        target = m_app.m_blitter->GetSdiOutput()->GetRenderTarget(0);
    if (target == nullptr) return CKvPoint{0, 0};
    return CKvPoint{std::int32_t(target->GetWidth() / 2), std::int32_t(target->GetHeight() / 2)};
}

void KvosApp::RelativeMouseHost::TakeCapture() {
    CKvEventTarget* own = m_app.m_ownTarget.get();
    CKvEventTarget* capture = m_app.GetCapture();
    if (capture != nullptr && capture != own) {
        if (capture->IsDragging()) capture->CancelDrag();
        m_app.ReleaseCapture(capture);
    }
    m_app.SetCapture(own, false);
}

void KvosApp::RelativeMouseHost::ReleaseCapture() {
    if (m_app.GetCapture() == m_app.m_ownTarget.get()) m_app.CKvEventQueue::ReleaseCapture(m_app.m_ownTarget.get());
}

void KvosApp::RelativeMouseHost::GrabMainWindow(bool grab) {
    if (grab) {
        m_app.GrabMouse(false);
    } else {
        m_app.ReleaseGrab();
    }
}

void KvosApp::RelativeMouseHost::ShowPointerWindow(bool shown) {
    if (!m_app.m_pointerWindow) return;
    if (shown) {
        m_app.m_pointerWindow->MoveTo(m_app.m_pointer);
        m_app.m_pointerWindow->BringToFront();
    }
    m_app.m_pointerWindow->SetVisible(shown);
}
