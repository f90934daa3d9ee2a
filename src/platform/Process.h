#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/Status.h"

namespace platform {

struct SpawnOptions {
    std::string workingFolder;  // empty: the parent's; a relative program path is found from the parent's either way
    bool pipes = false;         // connect the child's standard input and output to the parent
};

/// A started child. With pipes, toChild writes its standard input and fromChild reads its standard output; its
/// standard error stays the parent's, off the protocol pipe.
struct ChildProcess {
    pid_t pid = -1;
    UniqueFd toChild;
    UniqueFd fromChild;
};

/// Starts program with the argument vector (arguments[0] is the program's own name as it sees it; empty takes the
/// program). Never through a shell. A program without '/' is searched in PATH. Only the standard handles are
/// inherited (all our descriptors are close-on-exec), and the child starts with default signal handling, SIGPIPE
/// included. The caller must reap the child: WaitForChild or ReapInBackground.
Status SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, const SpawnOptions& options,
                    ChildProcess& child);

/// Waits for the child to end and returns its exit status as waitpid gives it (-1 when it cannot be waited for).
int WaitForChild(pid_t pid);
/// Reaps the child from a detached thread once it ends, so that it leaves no zombie behind.
void ReapInBackground(pid_t pid);

/// A write to a closed pipe or socket then fails with EPIPE instead of killing the process.
void IgnoreBrokenPipeSignal();

}  // namespace platform
