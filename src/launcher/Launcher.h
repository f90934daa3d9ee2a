#pragma once

#include <memory>

#include "core/StringList.h"
#include "remote/RemoteClient.h"

/// What the launcher's exit code tells a script.
enum class ELauncherExit : int {
    Done = 0,            // also after the usage text, a local wait, and whether or not Tintara could be started
    NoMainProgram = 2,   // no running Tintara answered, or it did not read everything that was sent
    MissingName = 3,     // "-command" without a command name, "-commandfile" without a file name, "-port" bad
    UnreadableFile = 4,  // the command file could not be read
};

/// The console program in front of Tintara: forwards a command line to a running instance or starts one, sends
/// one command ("-command") or the commands of a file ("-commandfile"), and pauses locally ("wait").
class CKvLauncher {
public:
    /// `arguments` is the process's argument list, the launcher's own path first.
    explicit CKvLauncher(CKvStringList& arguments);
    ~CKvLauncher();

    [[nodiscard]] ELauncherExit Run();

private:
    /// Takes a leading "-port" and its number off the arguments; false when the number is missing or bad.
    [[nodiscard]] bool TakePortOption();
    [[nodiscard]] bool IsHelpRequest() const;
    void PrintUsage() const;
    [[nodiscard]] ELauncherExit SendCommand();
    [[nodiscard]] ELauncherExit SendCommandFile();
    [[nodiscard]] ELauncherExit ForwardOrStart();
    /// Runs one command of a file: "wait" pauses, anything else is sent.
    void RunCommand(const CKvString& name, const CKvString& parameter);
    /// Pauses for a time in seconds, or in milliseconds with "ms"; `announce` prints the pause first.
    void Wait(CKvString parameter, bool announce);
    /// Makes the relative paths among the arguments absolute against the folder the user typed them in, so
    /// that a running instance or one started in another folder finds the same files.
    void MakePathsAbsolute();
    /// Writes what was sent and waits until Tintara has read all of it.
    [[nodiscard]] bool Deliver();

    CKvStringList& m_arguments;
    CKvString m_programName;
    int m_port;
    std::unique_ptr<CKvRemoteClient> m_client;
};
