#pragma once

#include <cstddef>
#include <vector>

#include "core/String.h"
#include "timeline/commandline/CommandLineComposition.h"

class IKvSettings;

/// The application's share of the command line: the playback and window options, taken by the composition
/// builder wherever they stand among its arguments. Words compared without regard to case: "-play" and
/// "-autoplay" start playback once the command line's composition is loaded, "-dontplay" does not; "-hidegui"
/// and "-nogui" hide the panels, "-showgui" and "-donthidegui" do not.
class CKvCommandLineHandler : public CKvCommandLineComposition {
public:
    explicit CKvCommandLineHandler(IKvSettings& settings) : m_settings(settings) { ReadDefaults(); }

    /// Both options from "Application.CommandLine.AutoPlay" and "Application.CommandLine.StartWithoutGUI"
    /// (false by default). Called again before every new command line is read.
    void ReadDefaults();
    /// Consumes the options from `index` on and leaves `index` on the first word that is none. Always true.
    bool ParseOptions(const std::vector<CKvString>& words, std::size_t& index);

    [[nodiscard]] bool GetAutoPlay() const { return m_autoPlay; }
    /// How many words `ParseOptions` took since the last command line began.
    [[nodiscard]] std::size_t GetOptionWordCount() const { return m_optionWords; }
    [[nodiscard]] bool GetStartWithoutGUI() const { return m_startWithoutGui; }

protected:
    void Reset() override {
        ReadDefaults();
        m_optionWords = 0;
    }
    [[nodiscard]] bool ConsumeOwnOptions(const std::vector<CKvString>& arguments, std::size_t& index,
                                         std::unique_ptr<CKvError>& error) override {
        return ParseOptions(arguments, index);
    }

private:
    IKvSettings& m_settings;
    bool m_autoPlay = false;
    bool m_startWithoutGui = false;
    std::size_t m_optionWords = 0;
};
