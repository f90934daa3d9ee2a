#include "app/VideoModeList.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/Logger.h"
#include "core/settings/SettingsInterface.h"

CKvVideoModeList::CKvVideoModeList(IKvDisplayModes& system, CKvLogger* log, IKvSettings* settings)
    : m_system(system), m_log(log), m_settings(settings) {}

CKvVideoModeList::~CKvVideoModeList() {
    RestoreVideoMode();
}

bool CKvVideoModeList::IsUsable(const SKvVideoMode& mode) {
    return mode.width >= 400 && mode.refreshRate >= 24 && mode.bitsPerPixel >= 15;
}

void CKvVideoModeList::Log(const char* format, ...) const {
    if (m_log == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    m_log->LogV("VideoModes", format, arguments);
    va_end(arguments);
}

bool CKvVideoModeList::Enumerate() {
    m_modes.clear();
    const bool detailed =
        m_settings != nullptr && m_settings->GetBool("Application.MainWindow.Fullscreen.DetailedLog", false);
    if (detailed) Log("Video modes returned by OS:");
    std::uint32_t total = 0;
    std::uint32_t usable = 0;
    for (SKvVideoMode mode; m_system.GetMode(total, mode); ++total) {
        const bool ok = IsUsable(mode);
        usable += ok ? 1 : 0;
        if (detailed)
            Log("  %3d: %d x %d, %d bpp, %d Hz%s", int(total), int(mode.width), int(mode.height),
                int(mode.bitsPerPixel), int(mode.refreshRate), ok ? "" : " (unusable)");
    }
    Log("Total video modes returned by OS: %d", int(total));
    Log("Usable video modes: %d", int(usable));
    if (usable == 0) return false;
    SKvVideoMode current;
    if (!m_system.GetCurrent(current)) return false;
    m_current = 0;
    for (std::uint32_t index = 0; m_modes.size() < usable; ++index) {
        SKvVideoMode mode;
        if (!m_system.GetMode(index, mode)) {
            m_modes.clear();  // the system changed its list under us
            return false;
        }
        if (!IsUsable(mode)) continue;
        if (mode == current) m_current = GetCount();
        m_modes.push_back(mode);
    }
    const SKvVideoMode& chosen = m_modes[m_current];
    Log("Current mode: %d (%d x %d, %d bpp, %d Hz)", int(m_current), int(chosen.width), int(chosen.height),
        int(chosen.bitsPerPixel), int(chosen.refreshRate));
    return true;
}

bool CKvVideoModeList::GetMode(std::uint32_t index, CKvString* text, SKvVideoMode* mode) const {
    if (index >= GetCount()) return false;
    const SKvVideoMode& found = m_modes[index];
    if (mode != nullptr) *mode = found;
    if (text != nullptr) {
        if (found.refreshRate != 0)
            text->Format("%d x %d, %d bpp, %d Hz", int(found.width), int(found.height), int(found.bitsPerPixel),
                         int(found.refreshRate));
        else
            text->Format("%d x %d, %d bpp", int(found.width), int(found.height), int(found.bitsPerPixel));
    }
    return true;
}

std::int32_t CKvVideoModeList::FindMode(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel,
                                        std::int64_t refreshRate) const {
    if (m_modes.empty()) return 0;
    const SKvVideoMode& reference = m_modes[m_changed ? m_active : m_current];
    std::int64_t asked[4] = {width, height, bitsPerPixel, refreshRate};
    const std::int64_t referenceValues[4] = {reference.width, reference.height, reference.bitsPerPixel,
                                             reference.refreshRate};
    for (int d = 0; d < 4; ++d)
        if (asked[d] == 0) asked[d] = referenceValues[d];
    std::int64_t maximum[4] = {0, 0, 0, 0};
    std::int32_t result = -1;
    for (std::uint32_t index = 0; index < GetCount(); ++index) {
        const SKvVideoMode& mode = m_modes[index];
        const std::int64_t values[4] = {mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate};
        bool passes = true;
        for (int d = 0; d < 4 && passes; ++d) {
            if (asked[d] != -1) {
                passes = values[d] == asked[d];
            } else if (values[d] < maximum[d]) {
                passes = false;
            } else if (values[d] > maximum[d]) {
                // A larger value here makes the later dimensions start again from this mode.
                maximum[d] = values[d];
                for (int later = d + 1; later < 4; ++later)
                    if (asked[later] == -1) maximum[later] = 0;
            }
        }
        if (passes) result = std::int32_t(index);
    }
    return result;
}

std::int32_t CKvVideoModeList::FindModeByText(const CKvString& text) const {
    CKvString upper = text;
    upper.MakeUpper();
    unsigned width = 0, height = 0, first = 0, second = 0;
    const int read = std::sscanf(upper.GetText(), "%u X %u , %u BPP , %u HZ", &width, &height, &first, &second);
    if (read < 2) return -1;
    std::int64_t bits = read >= 3 ? std::int64_t(first) : -1;
    std::int64_t rate = read >= 4 ? std::int64_t(second) : 0;
    if (read == 2) {
        const int again = std::sscanf(upper.GetText(), "%u X %u , %u HZ , %u BPP", &width, &height, &first, &second);
        if (again >= 3) rate = first;
        if (again >= 4) bits = second;
    }
    return FindMode(width, height, bits, rate);
}

bool CKvVideoModeList::SetVideoMode(std::uint32_t index) {
    if (index >= GetCount()) return false;
    if (m_changed) return true;
    if (!m_system.Change(m_modes[index])) return false;
    m_active = index;
    m_changed = true;
    return true;
}

void CKvVideoModeList::RestoreVideoMode() {
    if (m_changed && m_system.Restore()) m_changed = false;
}

namespace {

class CScreenDisplayModes final : public IKvDisplayModes {
public:
    bool GetMode(std::uint32_t index, SKvVideoMode& mode) const override { return index == 0 && GetCurrent(mode); }
    bool GetCurrent(SKvVideoMode& mode) const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return false;
        const QSize size = screen->size();
        mode = {std::uint32_t(size.width()), std::uint32_t(size.height()), std::uint32_t(screen->depth()),
                std::uint32_t(std::lround(screen->refreshRate()))};
        return true;
    }
    // The mode it already runs in needs no switch; another one cannot be set through Qt.
    bool Change(const SKvVideoMode& mode) override {
        SKvVideoMode current;
        return GetCurrent(current) && current == mode;
    }
    bool Restore() override { return true; }
};

}  // namespace

std::unique_ptr<IKvDisplayModes> KvMakeScreenDisplayModes() {
    return std::make_unique<CScreenDisplayModes>();
}
