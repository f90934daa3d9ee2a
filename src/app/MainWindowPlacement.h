#pragma once

#include <cstdint>

#include "app/VideoModeList.h"
#include "core/Rect.h"
#include "core/settings/SettingsSection.h"

/// How the main window was shown (minimised, normal, maximised, full screen), its rectangles in those states
/// and how full screen is done, kept under "Application.MainWindow" of the user settings and written back on
/// destruction. Main thread only.
class CKvMainWindowPlacement {
public:
    enum EState : std::int32_t { Minimised = 0, Normal = 1, Maximised = 2, FullScreen = 3 };
    enum EFullScreenMode : std::int32_t { WholeDesktop = 0, StoredWindow = 1, VideoMode = 2 };

    /// `availableArea` is the primary screen's room for windows: the normal rectangle's default. The settings,
    /// the display modes and the log (may be null) outlive the placement.
    CKvMainWindowPlacement(IKvSettings& settings, IKvDisplayModes& modes, CKvLogger* log, const CKvRect& availableArea);
    virtual ~CKvMainWindowPlacement();
    CKvMainWindowPlacement(const CKvMainWindowPlacement&) = delete;
    CKvMainWindowPlacement& operator=(const CKvMainWindowPlacement&) = delete;

    void Save();

    [[nodiscard]] std::int32_t GetState() const { return m_state; }
    void SetMinimised() { m_state = Minimised; }
    void SetMaximised() {
        if (m_state != FullScreen) m_state = Maximised;
    }
    void SetNormal() {
        if (m_state != FullScreen) m_state = Normal;
    }
    /// The window's rectangle in the normal or maximised state; nothing in the others.
    void StoreGeometry(const CKvRect& rect);
    /// Enters full screen, or goes back to the state before it. False, with the state unchanged, when the
    /// display cannot switch to the chosen video mode.
    bool ToggleFullScreen();
    [[nodiscard]] CKvRect GetFullScreenRect() const;

    [[nodiscard]] const CKvRect& GetNormalRect() const { return m_normalRect; }
    [[nodiscard]] const CKvRect& GetMaximisedRect() const { return m_maximisedRect; }
    [[nodiscard]] std::int32_t GetFullScreenMode() const { return m_fullScreenMode; }
    void SetFullScreenMode(std::int32_t mode) { m_fullScreenMode = mode > VideoMode ? WholeDesktop : mode; }
    [[nodiscard]] std::int32_t GetChosenMode() const { return m_chosenMode; }
    /// The window's rectangle in the stored-window full-screen mode.
    [[nodiscard]] const CKvRect& GetFullScreenWindowRect() const { return m_fullScreenWindowRect; }
    void SetFullScreenWindowRect(const CKvRect& rect) { m_fullScreenWindowRect = rect; }
    [[nodiscard]] const CKvVideoModeList& GetVideoModes() const { return m_videoModes; }

    // The video mode for full screen, chosen through the options; depth and rate stay where a mode has them.
    void SetModeWidth(std::uint32_t width);
    void SetModeHeight(std::uint32_t height);
    void SetModeBpp(std::uint32_t bitsPerPixel);
    void SetModeHz(std::uint32_t refreshRate);

private:
    /// The chosen mode's values; zeros when there is none.
    [[nodiscard]] SKvVideoMode Chosen() const;
    /// The first mode that `accept` takes becomes the chosen one, with its rectangle; false when none does.
    template <typename Accept>
    bool ChooseFirst(Accept accept);

    CKvSettingsSection m_settings;
    std::int32_t m_state = Normal;
    std::int32_t m_previousState = Normal;
    CKvRect m_normalRect = CKvRect::Empty();
    CKvRect m_maximisedRect = CKvRect::Empty();
    CKvRect m_fullScreenWindowRect = CKvRect::Empty();
    CKvRect m_desktopRect = CKvRect::Empty();
    CKvRect m_videoModeRect = CKvRect::Empty();
    std::int32_t m_chosenMode = 0;
    bool m_hasVideoModes = false;
    std::int32_t m_fullScreenMode = WholeDesktop;
    CKvVideoModeList m_videoModes;
};
