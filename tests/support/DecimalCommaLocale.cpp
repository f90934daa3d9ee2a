#include "support/DecimalCommaLocale.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool CompileGermanLocale(const std::string& target) {
    const char* const arguments[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WritesDecimalComma() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    return std::string(text) == "0,5";
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale(const std::string& folder) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name)) {
            m_active = WritesDecimalComma();
            return;
        }
    }
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    if (!CompileGermanLocale(base + "de_DE.UTF-8")) return;
    // The C library looks in LOCPATH at each change of locale; the loaded locale stays after it is unset.
    setenv("LOCPATH", base.c_str(), 1);
    const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    m_active = set && WritesDecimalComma();
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, "C");
}
