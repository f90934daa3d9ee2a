#include "support/ChildTest.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

extern char** environ;

int RunTestInChild(const std::string& testName, const std::string& environmentEntry,
                   const std::vector<std::string>& launcher) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    std::string added = environmentEntry;
    environment.push_back(added.data());
    environment.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=" + testName;
    std::vector<std::string> words = launcher;
    words.push_back(self);
    words.push_back(filter);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environment.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
