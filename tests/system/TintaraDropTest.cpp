#include <xcb/xcb.h>

#include <array>
#include <cstring>

#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// Files dropped onto the real Tintara from another program, through the X server's drag-and-drop protocol.

namespace {

/// The dragging side of the X drag-and-drop protocol (version 5), offering one "text/uri-list".
class FileDropper {
public:
    explicit FileDropper(const std::string& display) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_source = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_source, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        xcb_flush(m_connection);
    }
    ~FileDropper() { xcb_disconnect(m_connection); }

    /// Drops the paths onto the window at (x, y) of the screen; false when the target refuses or does not answer.
    bool Drop(xcb_window_t target, int x, int y, const std::vector<std::string>& paths) {
        std::string uris;
        for (const std::string& path : paths) uris += "file://" + path + "\r\n";
        const xcb_atom_t selection = Atom("XdndSelection"), uriList = Atom("text/uri-list");
        xcb_set_selection_owner(m_connection, m_source, selection, XCB_CURRENT_TIME);
        Send(target, "XdndEnter", {m_source, 5u << 24, uriList, 0, 0});
        Send(target, "XdndPosition",
             {m_source, 0, (std::uint32_t(x) << 16) | std::uint32_t(y), XCB_CURRENT_TIME, Atom("XdndActionCopy")});
        bool accepted = false, dropped = false, finished = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (event == nullptr) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == Atom("XdndStatus")) {
                    accepted = (message->data.data32[1] & 1) != 0;
                    if (accepted && !dropped) {
                        Send(target, "XdndDrop", {m_source, 0, XCB_CURRENT_TIME, 0, 0});
                        dropped = true;
                    }
                } else if (message->type == Atom("XdndFinished")) {
                    finished = true;
                }
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = XCB_NONE;
                if (request->target == uriList) {
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        uriList, 8, std::uint32_t(uris.size()), uris.data());
                    notify.property = request->property;
                }
                xcb_send_event(m_connection, false, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&notify));
                xcb_flush(m_connection);
            }
            std::free(event);
        }
        return accepted && finished;
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    void Send(xcb_window_t target, const char* type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = Atom(type);
        for (std::size_t i = 0; i < 5; ++i) message.data.data32[i] = data[i];
        xcb_send_event(m_connection, false, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_source = 0;
};

}  // namespace

using TintaraDrop = TintaraFixture;

TEST_F(TintaraDrop, FilesDroppedOnTheWindowBecomeTimelinesOfTheirOwn) {
    if (std::system("xdotool -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    // Two frames of one sequence and a frame of another: two timelines, the sequence built once.
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx", "other.0001.dpx"})
        folder.WriteFile(std::string("shots/") + name, "not read before it is shown");
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    std::string window;
    if (FILE* pipe = popen(("DISPLAY=" + display.Name() + " xdotool search --sync --name '^Tintara$'").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr) window = line;
        pclose(pipe);
    }
    ASSERT_FALSE(window.empty());
    const auto timelines = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("<timeline>"); at != std::string::npos; at = text.find("<timeline>", at + 1))
            ++count;
        return count;
    };
    const std::string saved = folder.File("dropped.kvcp");
    ASSERT_EQ(Launcher({"-command", "Timeline.SaveAs", saved}), 0);
    const std::size_t before = timelines(ReadAll(saved));
    FileDropper dropper(display.Name());
    ASSERT_TRUE(dropper.Drop(xcb_window_t(std::stoul(window)), 960, 500,
                             {folder.File("shots/plate.0001.dpx"), folder.File("shots/plate.0002.dpx"),
                              folder.File("shots/other.0001.dpx")}))
        << "the window did not take the drop";
    // The two timelines come once the set-up threads have handed them over.
    std::string text;
    EXPECT_TRUE(WaitFor(
        [&] {
            if (Launcher({"-command", "Timeline.SaveAs", saved}) != 0) return false;
            text = ReadAll(saved);
            return text.find("plate.") != std::string::npos && text.find("other.") != std::string::npos;
        },
        30s))
        << text << Log();
    std::this_thread::sleep_for(500ms);  // a sequence built twice would show by now
    ASSERT_EQ(Launcher({"-command", "Timeline.SaveAs", saved}), 0);
    EXPECT_EQ(timelines(ReadAll(saved)), before + 2) << ReadAll(saved);
    EXPECT_NE(Log().find("Dropped: " + folder.File("shots/plate.0001.dpx")), std::string::npos) << Log();
    QuitThroughLauncher(*tintara);
}
