#pragma once

#include <cstdint>

#include "core/String.h"
#include "core/StringList.h"

class IKvSettings;

/// The application's share of the command line: the playback and window options. Words compared without
/// regard to case: "-play" and "-autoplay" start playback once the command line's composition is loaded,
/// "-dontplay" does not; "-hidegui" and "-nogui" hide the panels, "-showgui" and "-donthidegui" do not.
class CKvCommandLineHandler {
public:
    explicit CKvCommandLineHandler(IKvSettings& settings) : m_settings(settings) { ReadDefaults(); }
    virtual ~CKvCommandLineHandler() = default;

    /// Both options from "Application.CommandLine.AutoPlay" and "Application.CommandLine.StartWithoutGUI"
    /// (false by default). Called again before every new command line is read.
    virtual void ReadDefaults();
    /// Consumes the options from `index` on and leaves `index` on the first word that is none. Always true.
    virtual bool ParseOptions(const CKvStringList& words, std::uint32_t& index);

    [[nodiscard]] bool GetAutoPlay() const { return m_autoPlay; }
    [[nodiscard]] bool GetStartWithoutGUI() const { return m_startWithoutGui; }

private:
    IKvSettings& m_settings;
    bool m_autoPlay = false;
    bool m_startWithoutGui = false;
};
