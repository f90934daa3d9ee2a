#include <cstdio>

#include "core/CommandLine.h"
#include "launcher/Launcher.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    platform::IgnoreBrokenPipeSignal();
    CKvStringList& arguments = CommandLineArguments();
    arguments.SetFromArgv(argc, argv);
    const ELauncherExit result = CKvLauncher(arguments).Run();
    std::fflush(stdout);
    return int(result);
}
