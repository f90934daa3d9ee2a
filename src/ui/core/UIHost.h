#pragma once

#include <memory>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"

class CKvCommandMessage;
class CKvGrading;
class CKvEventQueue;
class CKvPainterSurface;
class CKvWindowContainer;
class CKvWindowTimers;

/// Everything the toolkit asks of the program that hosts it: the display's surfaces and screens, the pointer,
/// the clipboard, the command queue and the pieces of the application that windows reach (its event queue, its
/// timers, its root container). The application implements it over its host window toolkit and installs it
/// with `SetUIHost` before it makes the first window; the display provides the surfaces. Main thread only,
/// except `PostCommand`.
class IKvUIHost {
public:
    virtual ~IKvUIHost() = default;

    /// A new surface for a window whose view rect is `viewRect` (display coordinates); null when memory runs
    /// out. The caller owns it.
    [[nodiscard]] virtual std::unique_ptr<CKvPainterSurface> CreatePainterSurface(const CKvRect& viewRect,
                                                                                  bool visible) = 0;
    /// Whether the display composes every window surface with alpha itself (the OpenGL display): windows then
    /// keep transparent surfaces instead of drawing into an ancestor's.
    [[nodiscard]] virtual bool ComposesAllSurfaces() const = 0;
    /// (0, 0, width, height) of the picture area; with `secondaryDisplay`, of the second output when it is on.
    [[nodiscard]] virtual CKvRect GetViewRect(bool secondaryDisplay) const = 0;
    /// Whether the interface of the secondary display is shown (its own window, or a second output switched on).
    [[nodiscard]] virtual bool IsSecondaryDisplayActive() const = 0;
    /// A window of the secondary display changed: that display must be composed again.
    virtual void RecomposeSecondaryDisplay() = 0;

    /// The pointer in main-window coordinates; setting it moves the pointer there and records it as the current
    /// position (a relative drag puts the pointer back where it began after each move).
    [[nodiscard]] virtual CKvPoint GetPointerPosition() const = 0;
    virtual void SetPointerPosition(const CKvPoint& point) = 0;
    /// Shows or hides the pointer over the program's windows.
    virtual void ShowPointer(bool show) = 0;

    [[nodiscard]] virtual CKvString GetClipboardText() const = 0;
    virtual void SetClipboardText(const CKvString& text) = 0;

    /// Queues a command for the action registry, due `delayMs` milliseconds from now. Any thread.
    virtual void PostCommand(std::unique_ptr<CKvCommandMessage> message, double delayMs) = 0;
    /// Asks the loop to draw again at its next tick.
    virtual void RequestRedraw() = 0;
    /// Asks for the picture itself to be rendered again at the next tick (a grade changed), not only the windows
    /// over it. The program's hosts do both; the base only redraws.
    virtual void RequestPictureRender() { RequestRedraw(); }

    /// Relative pointer mode: the pointer is grabbed and drawn into the picture, for a picture shown on an
    /// external video output. Whether the mode can be entered now (only while such an output runs).
    [[nodiscard]] virtual bool CanUseRelativePointer() const { return false; }
    /// Enters or leaves the mode without taking the mouse capture, which stays with the window that asked. True
    /// when the mode changed; entering fails where `CanUseRelativePointer` is false.
    virtual bool SetRelativePointerMode(bool on) {
        (void)on;
        return false;
    }
    /// Tells the usage report that the colourist changed a grading (a layer added, removed or moved). Nothing
    /// where no report runs.
    virtual void ReportGradingEdit(const CKvGrading* grading) { (void)grading; }

    [[nodiscard]] virtual CKvEventQueue& GetEventQueue() = 0;
    [[nodiscard]] virtual CKvWindowTimers& GetWindowTimers() = 0;
    /// The desktop of the interface: the container whose owner is null.
    [[nodiscard]] virtual CKvWindowContainer& GetRootContainer() = 0;
};

/// Installs the host (null removes it). The host outlives every window.
void SetUIHost(IKvUIHost* host);
/// The installed host; throws std::logic_error when none is installed, since no window can work without one.
[[nodiscard]] IKvUIHost& GetUIHost();
[[nodiscard]] bool HasUIHost();
/// The host's timers (`GetUIHost().GetWindowTimers()`).
[[nodiscard]] CKvWindowTimers& GetWindowTimers();
