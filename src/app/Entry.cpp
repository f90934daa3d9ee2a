#include "app/Entry.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "core/CommandLine.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "platform/Process.h"

namespace {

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
        m_connection = xcb_connect(nullptr, nullptr);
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

private:
    xcb_connection_t* m_connection = nullptr;
    std::string m_missing;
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
