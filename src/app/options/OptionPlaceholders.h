#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/VideoModeList.h"
#include "core/String.h"
#include "sound/SoundDriver.h"

class IKvSettings;

/// Fills the machine- and settings-dependent values of an options page template, written as upper-case names
/// between percent signs ("%SOUNDDRIVERNAMES%"), before the page is parsed.
class IKvPlaceholderExpander {
public:
    virtual ~IKvPlaceholderExpander() = default;
    virtual void ExpandPlaceholders(CKvString& text) = 0;
    /// The largest frame edge the display can show; -1 when it cannot say.
    [[nodiscard]] virtual std::int32_t GetMaxFrameSize() const { return -1; }
    /// Whether an SDI board is there to send the picture to.
    [[nodiscard]] virtual bool IsSdiPresent() const { return false; }
};

/// The SDI lists of the options pages: built at the first page that asks for them and kept for the run, so that
/// a board installed later shows only after a restart.
struct SKvSdiPlaceholderLists {
    bool built = false;
    CKvString signalNames;
    CKvString signalValues;
    CKvString dataNames;
    CKvString dataValues;
};

/// Where the placeholders' values come from; the settings controller gathers them from the running program, a
/// test hands in its own. Every member may stay empty: the page then shows the fallbacks.
struct SKvPlaceholderSources {
    IKvSettings* settings = nullptr;  ///< the user settings: the sound driver, the SDI signal format
    /// The usable sound drivers, "no sound" first; the devices of one of them.
    std::function<std::vector<ESoundDriverKind>()> soundDrivers;
    std::function<std::vector<std::string>(ESoundDriverKind)> soundDevices;
    /// The screen's full-screen modes and the chosen one; no modes: the full-screen block is left alone.
    std::vector<SKvVideoMode> videoModes;
    SKvVideoMode currentMode;
    bool hasPlacement = false;
    std::vector<CKvString> lutFolders;  ///< at least one in the program
    /// The SDI board: present, with its data formats (our numbers).
    bool sdiPresent = false;
    std::vector<int> sdiDataFormats;
    SKvSdiPlaceholderLists* sdiLists = nullptr;  ///< kept by the caller for the run; null: built anew
    /// The display's sync devices as comma-separated names and values; empty: none.
    CKvString syncNames;
    CKvString syncValues;
    std::int32_t maxFrameSize = -1;  ///< the largest texture edge; -1 unknown
    std::uint32_t r3dAcceleratorWord = 0;
    // The About page.
    CKvString computerName{"(Unknown)"};
    CKvString domainName{"(Unknown)"};
    CKvString userName{"(Unknown)"};
    CKvString graphicsDriver{"(Unknown)"};
    CKvString cpuName;
    std::uint32_t cpuModel = 0;
    std::uint32_t cpuFamily = 0;
    std::uint32_t cpuStepping = 0;
    CKvString cpuThreads;
    CKvString cpuFeatures;
};

/// Replaces the placeholders of `text` in place. Each group of placeholders is filled only when its gate occurs in
/// the text as written (case-sensitive); its placeholders are then replaced whatever their case. A placeholder
/// whose group is not entered stays as it is.
void ExpandOptionPlaceholders(CKvString& text, const SKvPlaceholderSources& sources);
