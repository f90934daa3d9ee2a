#include "launcher/Launcher.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "remote/RemoteServer.h"

namespace {

// The launcher gives a running Tintara this long to accept the connection (ten tries of 100 ms before).
constexpr int kConnectTimeoutMs = 1000;
// Tintara reads frames as they come; this bounds only a peer that has stopped reading.
constexpr int kDeliveryTimeoutMs = 15000;

const char* const kBlanks = "\n\t \r";

const char* const kHelpWords[] = {"-?", "/?", "/h", "/help", "-h", "-help", "--help"};

bool IsOption(const CKvString& word, const char* option) {
    return word.EqualsNoCase(option);
}

// Where relative arguments were typed: the launcher's own working folder.
CKvString TypedFolder() {
    return GetCurrentFolder() + "/";
}

// A relative word that names a file or folder, or a frame pattern, in or below the current folder.
bool IsRelativePath(const CKvString& word) {
    if (word.IsEmpty() || word.GetAt(0) == '-' || word.GetAt(0) == '~' || IsAbsolutePath(word)) return false;
    CKvString normalised = word;
    normalised.NormalizePath();
    if (FileExists(normalised, true) || FolderExists(normalised)) return true;
    const CKvString folder = GetFolder(normalised);
    const bool inKnownFolder = folder.IsEmpty() || FolderExists(folder);
    const CKvString name = GetFileName(normalised);
    const bool isPattern = name.FindOneOf("#?") >= 0;
    return inKnownFolder && (isPattern || !folder.IsEmpty());
}

}  // namespace

CKvLauncher::CKvLauncher(CKvStringList& arguments) : m_arguments(arguments), m_port(CKvRemoteServer::kDefaultPort) {
    CKvString name;
    SplitPath(GetProgramFileName(), nullptr, nullptr, &name, nullptr);
    m_programName = name;
}

CKvLauncher::~CKvLauncher() = default;

ELauncherExit CKvLauncher::Run() {
    if (!TakePortOption()) {
        std::printf("Expected port number after \"-port\".\n\n");
        return ELauncherExit::MissingName;
    }
    if (IsHelpRequest()) {
        PrintUsage();
        return ELauncherExit::Done;
    }
    const CKvString first = m_arguments.GetAtOr(1, CKvString());
    if (IsOption(first, "-command") && IsOption(m_arguments.GetAtOr(2, CKvString()), "wait")) {
        Wait(m_arguments.GetAtOr(3, CKvString()), true);
        return ELauncherExit::Done;
    }
    m_client = std::make_unique<CKvRemoteClient>("localhost", m_port, nullptr, CKvString());
    (void)m_client->WaitForConnection(kConnectTimeoutMs);
    if (IsOption(first, "-command")) return SendCommand();
    if (IsOption(first, "-commandfile")) return SendCommandFile();
    return ForwardOrStart();
}

bool CKvLauncher::TakePortOption() {
    if (!IsOption(m_arguments.GetAtOr(1, CKvString()), "-port")) return true;
    std::uint32_t port = 0;
    if (!m_arguments.GetAtOr(2, CKvString()).ToUInt(port, 1, 65535)) return false;
    m_port = int(port);
    m_arguments.DeleteAt(2);
    m_arguments.DeleteAt(1);
    return true;
}

bool CKvLauncher::IsHelpRequest() const {
    if (m_arguments.GetCount() != 2) return false;
    const CKvString word = m_arguments.GetAtOr(1, CKvString());
    for (const char* help : kHelpWords) {
        if (word.EqualsNoCase(help)) return true;
    }
    return false;
}

void CKvLauncher::PrintUsage() const {
    const char* name = m_programName.GetText();
    std::printf(
        "Usage: 1. %s [command line]\n"
        "       2. %s -command Category.Command [parameter]\n"
        "       3. %s -commandfile FileName\n"
        "\n"
        "1. Attempts to connect to a running KVX server, then sends the command\n"
        "   line if successful. Otherwise, launches the main program with said\n"
        "   command line.\n"
        "\n"
        "2. Attempts to connect to a running KVX server, then sends the specified\n"
        "   command, with optional parameter.\n"
        "   E.g.: %s Playback.GotoFrame 10\n"
        "\n"
        "3. Same as 2., but reads the contents of the specified file, and treats each\n"
        "   line as a command, with optional parameter separated by a space.\n"
        "   Lines starting with # (comments) are ignored.\n"
        "\n"
        "To insert a pause between two commands, use the special \"wait\" command,\n"
        "with the pause duration as its parameter:\n"
        " wait 10s   -- pauses for 10 seconds\n"
        " wait 100ms -- pauses for 100 milliseconds\n"
        "\n",
        name, name, name, name);
}

ELauncherExit CKvLauncher::SendCommand() {
    if (!m_client->IsConnected()) {
        std::printf("Connection could not be established, command not sent.\n\n");
        return ELauncherExit::NoMainProgram;
    }
    if (m_arguments.GetCount() < 3) {
        std::printf("Expected command name after \"-command\".\n\n");
        return ELauncherExit::MissingName;
    }
    CKvString parameter;
    for (std::uint32_t i = 3; i < m_arguments.GetCount(); ++i) {
        if (!parameter.IsEmpty()) parameter += " ";
        parameter += *m_arguments.GetAt(i);
    }
    const CKvString name = *m_arguments.GetAt(2);
    m_client->Send(m_arguments.GetCount() > 3 ? CKvCommandMessage(name, parameter) : CKvCommandMessage(name));
    if (!Deliver()) {
        std::printf("Connection lost, command not delivered.\n\n");
        return ELauncherExit::NoMainProgram;
    }
    std::printf("KVX host found, command sent\n\n");
    return ELauncherExit::Done;
}

ELauncherExit CKvLauncher::SendCommandFile() {
    if (!m_client->IsConnected()) {
        std::printf("Connection could not be established, command(s) not sent.\n");
        return ELauncherExit::NoMainProgram;
    }
    if (m_arguments.GetCount() < 3) {
        std::printf("Expected filename after \"-commandfile\".\n\n");
        return ELauncherExit::MissingName;
    }
    const CKvString fileName = *m_arguments.GetAt(2);
    CKvString text;
    if (!LoadFromFile(text, fileName, false)) {
        std::printf("Error reading %s.\n\n", fileName.GetText());
        return ELauncherExit::UnreadableFile;
    }
    CKvString line;
    while (text.NextToken("\n", line)) {
        line.Trim(kBlanks);
        if (line.IsEmpty() || line.GetAt(0) == '#') continue;
        const int blank = line.FindChar(' ');
        if (blank < 0) {
            RunCommand(line, CKvString());
            continue;
        }
        CKvString parameter = line.Mid(blank + 1);
        parameter.Trim(kBlanks);
        RunCommand(line.Left(blank), parameter);
    }
    if (!Deliver()) {
        std::printf("Connection lost, command(s) not all delivered.\n\n");
        return ELauncherExit::NoMainProgram;
    }
    std::printf("KVX host found, command(s) sent\n\n");
    return ELauncherExit::Done;
}

void CKvLauncher::RunCommand(const CKvString& name, const CKvString& parameter) {
    if (name.EqualsNoCase("wait")) {
        Wait(parameter, false);
        return;
    }
    m_client->Send(CKvCommandMessage(name, parameter));
}

void CKvLauncher::Wait(CKvString parameter, bool announce) {
    if (parameter.IsEmpty()) {
        std::printf("The wait command requires a parameter\n");
        return;
    }
    parameter.Trim(kBlanks);
    bool milliseconds = false;
    if (parameter.EndsWith("ms", false)) {
        parameter.RemoveRight(2);
        milliseconds = true;
    } else if (parameter.EndsWith("s", false)) {
        parameter.RemoveRight(1);
    }
    parameter.Trim(kBlanks);
    double number = 0;
    if (!parameter.ToDouble(number, 0, DBL_MAX)) {
        std::printf("Expected time in seconds or milliseconds after \"wait\"\n");
        return;
    }
    const double pause = std::floor((milliseconds ? number : number * 1000) + 0.5);
    const int pauseMs = pause < double(INT32_MAX) ? int(pause) : INT32_MAX;
    if (announce) {
        std::printf("Waiting for %dms\n", pauseMs);
        std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

ELauncherExit CKvLauncher::ForwardOrStart() {
    MakePathsAbsolute();
    if (m_client->IsConnected()) {
        if (m_arguments.GetCount() < 2) return ELauncherExit::Done;
        m_client->Send(CKvCommandMessage("Remote.CommandLine", m_arguments.JoinCommandLine()));
        if (!Deliver()) {
            std::printf("Connection lost, command line arguments not forwarded.\n\n");
            return ELauncherExit::NoMainProgram;
        }
        std::printf("KVX host found, command line arguments forwarded\n\n");
        return ELauncherExit::Done;
    }
    m_client.reset();
    const CKvString program = MakePath(CKvString(), GetProgramFolder(), "Tintara", CKvString());
    std::vector<CKvString> arguments;
    for (std::uint32_t i = 1; i < m_arguments.GetCount(); ++i) arguments.push_back(*m_arguments.GetAt(i));
    // The new instance starts where the user typed the command, like any program started from a shell.
    if (LaunchProcess(program, arguments, GetCurrentFolder(), false, nullptr, false)) {
        std::printf("Starting %s%s\n\n", program.GetText(),
                    arguments.empty() ? "..." : " with the specified arguments");
    } else {
        std::printf("%s could not be started\n\n", program.GetText());
    }
    return ELauncherExit::Done;
}

void CKvLauncher::MakePathsAbsolute() {
    const CKvString base = TypedFolder();
    for (std::uint32_t i = 1; i < m_arguments.GetCount(); ++i) {
        CKvString& word = *m_arguments.GetAt(i);
        if (IsRelativePath(word)) word = MakeAbsolutePath(word, base);
    }
}

bool CKvLauncher::Deliver() {
    return m_client->Finish(kDeliveryTimeoutMs);
}
