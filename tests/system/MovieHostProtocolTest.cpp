#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/Process.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

// The movie host's command protocol, spoken to the real child over its pipes: which lines are answered and how,
// and what is only logged.

namespace {

using namespace std::string_literals;

struct HostRun {
    std::vector<std::string> replies;
    int status = -1;
};

/// Writes `script` to a fresh MovieHost at once, closes its input and collects its replies until it ends.
HostRun RunHost(const std::string& script) {
    const std::string program = std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost";
    platform::SpawnOptions options;
    options.pipes = true;
    platform::ChildProcess child;
    HostRun run;
    if (!platform::SpawnProcess(program, {program}, options, child)) return run;
    (void)platform::WriteFully(child.toChild.Get(), script.data(), script.size());
    child.toChild.Reset();
    std::string output;
    char buffer[4096];
    std::size_t read;
    while ((read = platform::ReadFully(child.fromChild.Get(), buffer, sizeof buffer)) > 0) output.append(buffer, read);
    run.status = platform::WaitForChild(child.pid);
    for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        run.replies.push_back(output.substr(start, end - start));
    return run;
}

TEST(MovieHostProtocol, AnswersOpensAndLogsTheRest) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const std::string movie = folder.File("two words.mov");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v prores_ks '" +
                           movie + "'")
                              .c_str()),
              0);
    // A status change a second after the file was made: the creation time must stay its birth.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(chmod(movie.c_str(), 0600), 0);
    const std::string script = "open video decoder 7 " + movie + "\n" +        // unquoted, with a blank
                               "OPEN VIDEO DECODER 8 \"" + movie + "\"\r\n" +  // quoted; CR LF
                               "OPEN VIDEO DECODER\n" + "OPEN VIDEO DECODER 7x " + movie + "\n" +
                               "OPEN VIDEO DECODER 7 " + movie + "\0"s +  // the id is in use
                               "OPEN VIDEO DECODER 0011 /nonexistent/a.mov\n" + "OPEN AUDIO DECODER 9 " + movie +
                               "\n" +              // a movie without sound
                               "CLOSE 7 junk\n" +  // words after the id do not keep the instance open
                               "OPEN VIDEO DECODER 7 " + movie + "\n" +
                               // A codec list command for no instance, and for a decoder; encoders without
                               // their parameters.
                               "OPEN CODEC LIST\nCODEC LIST 99 GET INFO 0\nCODEC LIST 8 GET INFO 0\n" +
                               "OPEN VIDEO ENCODER\nOPEN VIDEO ENCODER 12 out.mov 64\n" +
                               "CLOSE 7\nCLOSE 7\nSTOPPED\nSTOP\nOPEN AUDIO DECODER 10 /nonexistent/a.mov\n";
    const HostRun run = RunHost(script);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    ASSERT_EQ(run.replies.size(), 9u) << ::testing::PrintToString(run.replies);
    EXPECT_EQ(run.replies[0].rfind("7 Tintara", 0), 0u) << run.replies[0];
    EXPECT_NE(run.replies[0].find(" 3 25 0 "), std::string::npos) << run.replies[0];  // frames, rate, no sound
    // Then the file's birth (its last status change where the file system keeps no birth) and its modification,
    // as stat tells them.
    std::istringstream times(Shell("stat -c '%W %Z %Y' '" + movie + "'"));
    long long born = 0, changed = 0, modified = 0;
    ASSERT_TRUE(times >> born >> changed >> modified);
    const std::string expectedTimes =
        " " + std::to_string(born != 0 ? born : changed) + " " + std::to_string(modified) + " 0";
    EXPECT_EQ(run.replies[0].substr(run.replies[0].size() - expectedTimes.size()), expectedTimes) << run.replies[0];
    EXPECT_EQ(run.replies[1].rfind("8 Tintara", 0), 0u) << run.replies[1];
    EXPECT_EQ(run.replies[2],
              "0011 ERROR $$$/OoPInstances/Errors/ErrorOpeningNotQT=Error opening file, or file is not a QuickTime "
              "movie.");
    EXPECT_EQ(run.replies[3], "9 ERROR");
    EXPECT_EQ(run.replies[4].rfind("7 Tintara", 0), 0u) << "7 was closed and opens again: " << run.replies[4];
    EXPECT_EQ(run.replies[5], "99 ERROR");
    EXPECT_EQ(run.replies[6], "8 ERROR");
    EXPECT_EQ(run.replies[7],
              "12 ERROR $$$/OoPInstances/Errors/MovieSetupError=Encountered an error during movie file setup.");
    EXPECT_EQ(run.replies[8], "10 ERROR");  // lines after "STOP" in the same read still run

    const std::string log = folder.ReadFile(".config/Velmora/Tintara/log/MovieHost.log");
    for (const char* line :
         {"  Invalid / missing parameters\n", "  Invalid / missing parameter\n",
          "  Instance with this ID already exists", "  Instance closed", "  Instance with this ID doesn't exists\n",
          "  Unknown command", "  The instance with this ID is not a codec list instance\n",
          "  Parameter syntax error\n", "Exiting main loop due to: STOP command",
          // The answer carries the literal; the log shows its text.
          "Sending response: 0011 ERROR Error opening file, or file is not a QuickTime movie.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(MovieHostProtocol, EndsWhenItsInputCloses) {
    TempFolder folder;
    const HostRun run = RunHost("CLOSE 1\n");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(run.replies.empty());
}

}  // namespace
