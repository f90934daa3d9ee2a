#include "app/Entry.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/Application.h"
#include "core/CommandLine.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "platform/Process.h"

namespace {

using namespace std::chrono_literals;

/// How long the X server may take to answer a new connection: it answers in milliseconds, and one that has taken
/// the connection but never answers (stopped, or stuck) would otherwise hold the start for good, saying nothing.
constexpr auto kDisplayPatience = 20s;

// Qt aborts the process when it finds no display, so ask the X server first. The connection is kept until the
// program ends: an X server whose last client leaves resets itself, and Qt's own connection would then fail.
class CKvDisplayProbe {
public:
    CKvDisplayProbe() {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            m_missing = "there is no display to open (DISPLAY is not set)";
            return;
        }
        // The connection is made on a thread of its own, so that the wait for it has a bound. A server that
        // answers late finds nobody waiting: the thread keeps its connection, and the process ends with it.
        auto answer = std::make_shared<SAnswer>();
        std::thread([answer] {
            xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
            std::lock_guard lock(answer->mutex);
            answer->connection = connection;
            answer->done.notify_all();
        }).detach();
        std::unique_lock lock(answer->mutex);
        if (!answer->done.wait_for(lock, kDisplayPatience, [&] { return answer->connection != nullptr; })) {
            m_missing = std::string("cannot open the display \"") + name + "\": its X server does not answer";
            m_stillConnecting = true;
            return;
        }
        m_connection = std::exchange(answer->connection, nullptr);
        if (xcb_connection_has_error(m_connection) != 0)
            m_missing = std::string("cannot open the display \"") + name + "\": no X server answers there";
    }
    ~CKvDisplayProbe() {
        if (m_connection != nullptr) xcb_disconnect(m_connection);
    }
    CKvDisplayProbe(const CKvDisplayProbe&) = delete;
    CKvDisplayProbe& operator=(const CKvDisplayProbe&) = delete;

    /// Empty when an X server answers.
    [[nodiscard]] const std::string& Missing() const { return m_missing; }
    /// Whether the connection's thread still waits for the server, inside the X libraries.
    [[nodiscard]] bool StillConnecting() const { return m_stillConnecting; }

private:
    struct SAnswer {
        std::mutex mutex;
        std::condition_variable done;
        xcb_connection_t* connection = nullptr;  // by `mutex`; xcb gives a connection in an error state, never null
    };

    xcb_connection_t* m_connection = nullptr;
    std::string m_missing;
    bool m_stillConnecting = false;
};

void Fail(CKvLogger& log, const std::string& message) {
    std::fprintf(stderr, "Tintara: %s\n", message.c_str());
    log.Log("KvOS", "%s", message.c_str());
}

}  // namespace

int RunTintara(int argc, char** argv) {
    platform::IgnoreBrokenPipeSignal();
    // The arguments as the system split them: joining and splitting again would mangle quotes inside them.
    CKvStringList& arguments = CommandLineArguments();
    arguments.DeleteAll();
    for (int i = 0; i < argc; ++i) arguments.Append(CKvString(argv[i] ? argv[i] : ""));

    CKvEnvironment::SetIdentity(kTintaraIdentity);
    CKvEnvironment& environment = CKvEnvironment::Instance();
    CKvLogger& log = environment.GetLogger();
    // Each step that talks to the X server is logged before it starts, so that a start that hangs says where.
    log.Log("KvOS", "Connecting to the display");
    const CKvDisplayProbe display;
    if (!display.Missing().empty()) {
        Fail(log, display.Missing());
        // The exit's destructors would free the X libraries' state under the connection that still waits.
        if (display.StillConnecting()) std::_Exit(1);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the program runs on X, through XWayland where needed
    RegisterMovieFrameLoaders();

    int result = KvosApp::Done;
    {
        log.Log("KvOS", "Starting the application");
        CKvApplication application;
        result = application.Run();
    }
    switch (result) {
        case KvosApp::NoResources:
            Fail(log, "cannot open the resource bundle " + environment.GetResourcePath().Str() + "Resources.kvf");
            break;
        case KvosApp::NoDisplayOutput:
            Fail(log, "no OpenGL context could be made for the main window");
            break;
        case KvosApp::Exception:
            Fail(log, "the run ended with an exception; the log says which");
            break;
        default:
            break;
    }
    return result;
}
