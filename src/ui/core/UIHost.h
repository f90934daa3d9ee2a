#pragma once

#include <memory>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"

class CKvCommandMessage;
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

    /// The pointer in main-window coordinates; setting it records it as the current position.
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
