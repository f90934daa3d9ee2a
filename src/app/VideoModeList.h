#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvLogger;
class IKvSettings;

/// One display mode: its size, colour depth and refresh rate in Hz.
struct SKvVideoMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t refreshRate = 0;
    friend bool operator==(const SKvVideoMode&, const SKvVideoMode&) = default;
};

/// The modes the primary display offers and the switch between them, as the windowing system provides them.
class IKvDisplayModes {
public:
    virtual ~IKvDisplayModes() = default;
    /// Mode number `index` as the system lists it; false past the last one.
    [[nodiscard]] virtual bool GetMode(std::uint32_t index, SKvVideoMode& mode) const = 0;
    /// The mode the display runs in now.
    [[nodiscard]] virtual bool GetCurrent(SKvVideoMode& mode) const = 0;
    /// Switches the display for full screen; false when the system refuses.
    [[nodiscard]] virtual bool Change(const SKvVideoMode& mode) = 0;
    /// Puts the display back as it was before the last change; false when the system refuses.
    [[nodiscard]] virtual bool Restore() = 0;
};

/// The usable display modes (at least 400 wide, 24 Hz and 15 bits per pixel), the one current at enumeration,
/// and a switch to one of them for full screen that is undone on destruction. Main thread only.
class CKvVideoModeList {
public:
    /// `system` outlives the list; `log` and `settings` may be null.
    CKvVideoModeList(IKvDisplayModes& system, CKvLogger* log, IKvSettings* settings);
    virtual ~CKvVideoModeList();
    CKvVideoModeList(const CKvVideoModeList&) = delete;
    CKvVideoModeList& operator=(const CKvVideoModeList&) = delete;

    /// Lists the usable modes in the system's order and finds the current one; false when there is none.
    bool Enumerate();
    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_modes.size()); }
    /// False for an index not below the count. The text is "W x H, B bpp, R Hz", or without the rate when it is 0.
    bool GetMode(std::uint32_t index, CKvString* text, SKvVideoMode* mode) const;
    /// The last mode that matches; a 0 stands for the reference mode's value (the active mode once the display
    /// was changed, else the current one), a -1 asks for the largest value. -1 when none matches; 0 without modes.
    [[nodiscard]] std::int32_t FindMode(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel,
                                        std::int64_t refreshRate) const;
    /// Reads "W x H, B bpp, R Hz" (or with rate and depth the other way round), without regard to case.
    [[nodiscard]] std::int32_t FindModeByText(const CKvString& text) const;
    /// Switches the display to the mode; true without switching when it was already changed.
    bool SetVideoMode(std::uint32_t index);
    void RestoreVideoMode();

    [[nodiscard]] std::uint32_t GetCurrentMode() const { return m_current; }
    [[nodiscard]] std::uint32_t GetActiveMode() const { return m_active; }
    [[nodiscard]] bool IsChanged() const { return m_changed; }

private:
    [[nodiscard]] static bool IsUsable(const SKvVideoMode& mode);
    void Log(const char* format, ...) const;

    IKvDisplayModes& m_system;
    CKvLogger* m_log;
    IKvSettings* m_settings;
    std::uint32_t m_current = 0;
    std::uint32_t m_active = 0;
    bool m_changed = false;
    std::vector<SKvVideoMode> m_modes;
};

/// The modes of the primary screen as Qt reports it: the one mode it runs in, which needs no switch. Another
/// mode cannot be set from here, so full screen at a mode of its own is refused.
[[nodiscard]] std::unique_ptr<IKvDisplayModes> KvMakeScreenDisplayModes();
