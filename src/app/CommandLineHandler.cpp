#include "app/CommandLineHandler.h"

#include <algorithm>
#include <iterator>

#include "core/settings/SettingsInterface.h"

void CKvCommandLineHandler::ReadDefaults() {
    m_autoPlay = m_settings.GetBool("Application.CommandLine.AutoPlay", false);
    m_startWithoutGui = m_settings.GetBool("Application.CommandLine.StartWithoutGUI", false);
}

bool CKvCommandLineHandler::ParseOptions(const std::vector<CKvString>& words, std::size_t& index) {
    const struct {
        const char* word;
        bool CKvCommandLineHandler::*option;
        bool value;
    } options[] = {
        {"-play", &CKvCommandLineHandler::m_autoPlay, true},
        {"-autoplay", &CKvCommandLineHandler::m_autoPlay, true},
        {"-dontplay", &CKvCommandLineHandler::m_autoPlay, false},
        {"-hidegui", &CKvCommandLineHandler::m_startWithoutGui, true},
        {"-nogui", &CKvCommandLineHandler::m_startWithoutGui, true},
        {"-showgui", &CKvCommandLineHandler::m_startWithoutGui, false},
        {"-donthidegui", &CKvCommandLineHandler::m_startWithoutGui, false},
    };
    while (index < words.size()) {
        const CKvString& word = words[index];
        const auto* option = std::find_if(std::begin(options), std::end(options),
                                          [&](const auto& entry) { return word.EqualsNoCase(entry.word); });
        if (option == std::end(options)) break;
        this->*(option->option) = option->value;
        ++index;
        ++m_optionWords;
    }
    return true;
}
