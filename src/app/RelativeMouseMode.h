#pragma once

#include <climits>
#include <cstdint>

#include "core/Point.h"

/// What relative mouse mode asks of the program's host. Main thread only.
class IKvRelativeMouseHost {
public:
    virtual ~IKvRelativeMouseHost() = default;

    /// Whether the display output drives an active SDI output; the mode goes on only then.
    [[nodiscard]] virtual bool DrivesSdiOutput() const = 0;
    /// The centre of the SDI output's picture in screen coordinates.
    [[nodiscard]] virtual CKvPoint GetSdiPictureCentre() const = 0;
    /// The pointer in main-window coordinates.
    [[nodiscard]] virtual CKvPoint GetPointerPosition() const = 0;
    virtual void MovePointer(const CKvPoint& point) = 0;
    virtual void MovePointerGlobal(const CKvPoint& screenPoint) = 0;
    /// Another target's capture ends (its drag cancelled) and the application's own target takes it, unlocked.
    virtual void TakeCapture() = 0;
    /// The application's own target gives up a capture that it holds.
    virtual void ReleaseCapture() = 0;
    /// Qt's mouse grab goes to the main window, or is released.
    virtual void GrabMainWindow(bool grab) = 0;
    /// The drawn pointer shows while the mode is on; the system's cursor while it is off.
    virtual void ShowPointerWindow(bool shown) = 0;
    virtual void ShowCursor(bool shown) = 0;
    virtual void RequestPictureRedraw() = 0;
};

/// Relative mouse mode: while an SDI output shows the picture, the pointer is grabbed by the main window and drawn
/// into the picture by the program, so the colourist works on the SDI monitor. Switching it off puts the system's
/// pointer back where it was, and the next switch on returns to where the drawn pointer was left.
class CKvRelativeMouseMode {
public:
    explicit CKvRelativeMouseMode(IKvRelativeMouseHost& host) : m_host(host) {}

    /// Switches the mode; nothing when it is already in effect, and on only while the SDI output runs. With
    /// `takeCapture` the application's own target takes the mouse capture. True when the mode changed.
    bool Set(bool on, bool takeCapture);
    [[nodiscard]] bool IsOn() const { return m_on; }

private:
    IKvRelativeMouseHost& m_host;
    bool m_on = false;
    CKvPoint m_saved;                       // the system pointer's place before the mode went on
    CKvPoint m_relative{INT_MAX, INT_MAX};  // the drawn pointer's place when the mode last went off
};
