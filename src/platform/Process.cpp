#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/Folders.h"

extern char** environ;

namespace platform {

namespace {

// posix_spawn's helpers each report failure by their result; this keeps the first one.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    int error = 0;

    SpawnSetup() {
        Check(::posix_spawn_file_actions_init(&actions));
        Check(::posix_spawnattr_init(&attributes));
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    void Check(int result) {
        if (error == 0) error = result;
    }
};

bool MakePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    readEnd.Reset(ends[0]);
    writeEnd.Reset(ends[1]);
    return true;
}

}  // namespace

Status SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options,
                    ChildProcess& child) {
    child = ChildProcess{};
    if (program.empty()) return Status::Failure(ENOENT, "start", program);
    SpawnSetup setup;

    // The child's ends are dup2'ed onto 0 and 1, which clears their close-on-exec; the parent's ends stay closed
    // to the child.
    UniqueFd childInput, childOutput;
    if (options.pipes) {
        if (!MakePipe(childInput, child.toChild) || !MakePipe(child.fromChild, childOutput))
            return Status::Failure(errno, "create the pipes for", program);
        setup.Check(::posix_spawn_file_actions_adddup2(&setup.actions, childInput.Get(), STDIN_FILENO));
        setup.Check(::posix_spawn_file_actions_adddup2(&setup.actions, childOutput.Get(), STDOUT_FILENO));
    }
    if (!options.workingFolder.empty())
        setup.Check(::posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str()));

    // Ignored signals stay ignored across exec; the child gets the defaults and an empty mask.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    sigset_t empty;
    sigemptyset(&empty);
    setup.Check(::posix_spawnattr_setsigdefault(&setup.attributes, &defaults));
    setup.Check(::posix_spawnattr_setsigmask(&setup.attributes, &empty));
    setup.Check(::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    if (setup.error != 0) return Status::Failure(setup.error, "start", program);

    std::vector<std::string> vector = arguments;
    if (vector.empty()) vector.push_back(program);
    std::vector<char*> argv;
    for (std::string& argument : vector) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool search = program.find('/') == std::string::npos;
    // The child changes its folder before the program is looked up: a relative path is made whole here, so that it
    // names the program that it names without a working folder.
    std::string path = program;
    if (!search && path[0] != '/' && !options.workingFolder.empty()) {
        const std::string here = CurrentFolder();
        // A folder that was removed has no path: read from the root instead, the name would start another program.
        if (here.empty()) return Status::Failure(ENOENT, "find this program's folder to start", program);
        path = here + "/" + path;
    }
    const int result = search
                           ? ::posix_spawnp(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                           : ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) {
        child = ChildProcess{};
        return Status::Failure(result, "start", program);
    }
    child.pid = pid;
    return Status::Success();
}

int WaitForChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result == pid ? status : -1;
}

void ReapInBackground(pid_t pid) {
    if (pid <= 0) return;
    std::thread([pid] { (void)WaitForChild(pid); }).detach();
}

void IgnoreBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
