#include "app/MainWindowPlacement.h"

#include <utility>

namespace {

CKvRect ModeRect(const SKvVideoMode& mode) {
    return {0, 0, std::int32_t(mode.width), std::int32_t(mode.height)};
}

}  // namespace

CKvMainWindowPlacement::CKvMainWindowPlacement(IKvSettings& settings, IKvDisplayModes& modes, CKvLogger* log,
                                               const CKvRect& availableArea)
    : m_settings(settings, CKvString("Application.MainWindow")), m_videoModes(modes, log, &settings) {
    const std::uint32_t state = m_settings.GetUInt("WindowState", Maximised);
    m_state = state > FullScreen ? Normal : std::int32_t(state);
    m_previousState = Normal;
    m_normalRect = m_settings.GetRect("Position", availableArea);
    if (m_normalRect.right < m_normalRect.left) std::swap(m_normalRect.left, m_normalRect.right);
    if (m_normalRect.bottom < m_normalRect.top) std::swap(m_normalRect.top, m_normalRect.bottom);
    const std::uint32_t mode = m_settings.GetUInt("Fullscreen.Mode", WholeDesktop);
    m_fullScreenMode = mode > VideoMode ? WholeDesktop : std::int32_t(mode);

    m_chosenMode = 0;
    m_hasVideoModes = m_videoModes.Enumerate();
    m_chosenMode =
        std::int32_t(m_videoModes.IsChanged() ? m_videoModes.GetActiveMode() : m_videoModes.GetCurrentMode());
    SKvVideoMode reference;
    if (!m_hasVideoModes || !m_videoModes.GetMode(std::uint32_t(m_chosenMode), nullptr, &reference)) {
        m_hasVideoModes = false;
        m_desktopRect = m_normalRect;
        m_fullScreenMode = WholeDesktop;
        return;
    }
    m_desktopRect = ModeRect(reference);
    const std::uint32_t width = m_settings.GetUInt("Fullscreen.Width", reference.width);
    const std::uint32_t height = m_settings.GetUInt("Fullscreen.Height", reference.height);
    const std::uint32_t bits = m_settings.GetUInt("Fullscreen.Bpp", reference.bitsPerPixel);
    const std::uint32_t rate = m_settings.GetUInt("Fullscreen.Hz", reference.refreshRate);
    if (m_settings.GetBool("Center", false))
        m_normalRect.Align((m_desktopRect.left + m_desktopRect.right) / 2,
                           (m_desktopRect.top + m_desktopRect.bottom) / 2, 2, 2);
    // A configured mode that is gone falls back to its size and depth at the current rate, then to its size.
    m_chosenMode = m_videoModes.FindMode(width, height, bits, rate);
    if (m_chosenMode == -1) m_chosenMode = m_videoModes.FindMode(width, height, bits, 0);
    if (m_chosenMode == -1) m_chosenMode = m_videoModes.FindMode(width, height, 0, 0);
    if (m_chosenMode == -1)
        m_chosenMode =
            std::int32_t(m_videoModes.IsChanged() ? m_videoModes.GetActiveMode() : m_videoModes.GetCurrentMode());
    m_videoModeRect = ModeRect(Chosen());
    const std::int32_t left = m_settings.GetInt("Fullscreen.WindowLeft", 0);
    const std::int32_t top = m_settings.GetInt("Fullscreen.WindowTop", 0);
    m_fullScreenWindowRect = {left, top, left + m_settings.GetInt("Fullscreen.WindowWidth", 800),
                              top + m_settings.GetInt("Fullscreen.WindowHeight", 600)};
    (void)m_settings.GetOrInitBool("Fullscreen.DetailedLog", false);
    if (m_fullScreenMode == VideoMode && m_state == FullScreen)
        (void)m_videoModes.SetVideoMode(std::uint32_t(m_chosenMode));
    Save();
}

CKvMainWindowPlacement::~CKvMainWindowPlacement() {
    Save();
}

SKvVideoMode CKvMainWindowPlacement::Chosen() const {
    SKvVideoMode mode;
    if (m_chosenMode >= 0) (void)m_videoModes.GetMode(std::uint32_t(m_chosenMode), nullptr, &mode);
    return mode;
}

void CKvMainWindowPlacement::Save() {
    m_settings.Set("Position", m_normalRect);
    m_settings.Set("WindowState", std::uint32_t(m_state));
    m_settings.Set("Fullscreen.Mode", std::uint32_t(m_fullScreenMode));
    m_settings.Set("Fullscreen.WindowTop", m_fullScreenWindowRect.top);
    m_settings.Set("Fullscreen.WindowLeft", m_fullScreenWindowRect.left);
    m_settings.Set("Fullscreen.WindowHeight", m_fullScreenWindowRect.bottom - m_fullScreenWindowRect.top);
    m_settings.Set("Fullscreen.WindowWidth", m_fullScreenWindowRect.right - m_fullScreenWindowRect.left);
    // Without a usable mode there is none to write: the keys keep what they hold.
    if (!m_hasVideoModes) return;
    const SKvVideoMode chosen = Chosen();
    m_settings.Set("Fullscreen.Width", chosen.width);
    m_settings.Set("Fullscreen.Height", chosen.height);
    m_settings.Set("Fullscreen.Bpp", chosen.bitsPerPixel);
    m_settings.Set("Fullscreen.Hz", chosen.refreshRate);
}

void CKvMainWindowPlacement::StoreGeometry(const CKvRect& rect) {
    if (m_state == Normal) m_normalRect = rect;
    if (m_state == Maximised) m_maximisedRect = rect;
}

bool CKvMainWindowPlacement::ToggleFullScreen() {
    const std::int32_t before = m_state;
    if (m_state == FullScreen) {
        m_state = m_previousState;
        if (m_fullScreenMode == VideoMode) m_videoModes.RestoreVideoMode();
    } else {
        if (m_fullScreenMode == VideoMode && !m_videoModes.SetVideoMode(std::uint32_t(m_chosenMode))) return false;
        m_state = FullScreen;
    }
    m_previousState = before;
    return true;
}

CKvRect CKvMainWindowPlacement::GetFullScreenRect() const {
    switch (m_fullScreenMode) {
        case StoredWindow:
            return m_fullScreenWindowRect;
        case VideoMode:
            return m_videoModeRect;
        default:
            return m_desktopRect;
    }
}

template <typename Accept>
bool CKvMainWindowPlacement::ChooseFirst(Accept accept) {
    SKvVideoMode mode;
    for (std::uint32_t index = 0; m_videoModes.GetMode(index, nullptr, &mode); ++index) {
        if (!accept(mode)) continue;
        m_chosenMode = std::int32_t(index);
        m_videoModeRect = ModeRect(mode);
        return true;
    }
    return false;
}

void CKvMainWindowPlacement::SetModeWidth(std::uint32_t width) {
    const SKvVideoMode before = Chosen();
    if (width == before.width) return;
    (void)ChooseFirst([&](const SKvVideoMode& mode) { return mode.width == width; });
    SetModeBpp(before.bitsPerPixel);
    SetModeHz(before.refreshRate);
}

void CKvMainWindowPlacement::SetModeHeight(std::uint32_t height) {
    const SKvVideoMode before = Chosen();
    if (height == before.height) return;
    (void)ChooseFirst([&](const SKvVideoMode& mode) { return mode.width == before.width && mode.height == height; });
    SetModeBpp(before.bitsPerPixel);
    SetModeHz(before.refreshRate);
}

void CKvMainWindowPlacement::SetModeBpp(std::uint32_t bitsPerPixel) {
    const SKvVideoMode before = Chosen();
    (void)ChooseFirst([&](const SKvVideoMode& mode) {
        return mode.width == before.width && mode.height == before.height && mode.bitsPerPixel == bitsPerPixel;
    });
    SetModeHz(before.refreshRate);
}

void CKvMainWindowPlacement::SetModeHz(std::uint32_t refreshRate) {
    const SKvVideoMode before = Chosen();
    (void)ChooseFirst([&](const SKvVideoMode& mode) {
        return mode.width == before.width && mode.height == before.height && mode.bitsPerPixel == before.bitsPerPixel &&
               mode.refreshRate == refreshRate;
    });
}
