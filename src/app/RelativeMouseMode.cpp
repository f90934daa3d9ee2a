#include "app/RelativeMouseMode.h"

bool CKvRelativeMouseMode::Set(bool on, bool takeCapture) {
    if (on == m_on) return false;
    if (!on) {
        m_relative = m_host.GetPointerPosition();
        m_on = false;
        m_host.MovePointer(m_saved);
        m_host.ReleaseCapture();
        m_host.GrabMainWindow(false);
    } else {
        if (!m_host.DrivesSdiOutput()) return false;
        if (takeCapture) m_host.TakeCapture();
        m_host.GrabMainWindow(true);
        m_saved = m_host.GetPointerPosition();
        m_on = true;
        if (m_relative.x == INT_MAX) {
            m_host.MovePointerGlobal(m_host.GetSdiPictureCentre());
        } else {
            m_host.MovePointer(m_relative);
        }
    }
    m_host.ShowPointerWindow(m_on);
    m_host.ShowCursor(!m_on);
    m_host.RequestPictureRedraw();
    return true;
}
