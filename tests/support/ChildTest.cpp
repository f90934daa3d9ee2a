#include "support/ChildTest.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

extern char** environ;

int RunTestInChild(const std::string& testName, const std::string& environmentEntry) {
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    std::string added = environmentEntry;
    environment.push_back(added.data());
    environment.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environment.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
