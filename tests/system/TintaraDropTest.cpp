#include <xcb/xcb.h>

#include <array>
#include <cmath>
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

struct TintaraDrop : TintaraScreenFixture {
    TintaraDrop() : TintaraScreenFixture({"ffmpeg -version"}) {}
};

namespace {

// Where the timeline window puts its views: the strip of toolbar and ruler, then the views from the top, the
// composition's last timeline first; a view of one track without thumbnails is 60 pixels high, its track row 24
// pixels below its top.
constexpr int kViewTop = 63, kViewStep = 61, kTrackRow = 24 + 9;
// The first thumbnail tile of the desktop shown, below the scrub bar along its top.
constexpr int kFirstTileX = 347, kFirstTileY = 165;

/// The shots of one timeline of a saved composition, by its title: each shot's sequence name and start.
std::vector<std::pair<std::string, int>> ShotsOf(const std::string& text, const std::string& title) {
    std::vector<std::pair<std::string, int>> shots;
    for (std::size_t at = text.find("<timeline>"); at != std::string::npos; at = text.find("<timeline>", at + 1)) {
        const std::string timeline = text.substr(at, text.find("</timeline>", at) - at);
        if (timeline.find("<title>\"" + title + "\"</title>") == std::string::npos) continue;
        for (std::size_t shot = timeline.find("<shot>"); shot != std::string::npos;
             shot = timeline.find("<shot>", shot + 1)) {
            const std::size_t name = timeline.find("<sequence>\"", shot) + 11;
            const std::size_t place = timeline.find("<timelineposition>\"", shot) + 19;
            shots.emplace_back(timeline.substr(name, timeline.find('"', name) - name),
                               std::stoi(timeline.substr(place)));
        }
    }
    return shots;
}

}  // namespace

TEST_F(TintaraDrop, FilesDroppedOnTheWindowGoInAfterTheSelectedClipAsOneStep) {
    // A shot of 24 frames on the command line's timeline; two frames of a three-frame sequence and a frame of
    // another are dropped: the two sequences follow the shot, each built once, and one Ctrl+Z takes both away.
    const std::string shots = folder.File("shots/");
    ASSERT_TRUE(MakeColourSequence(shots, "red", "red", 1, 24, "160x90"));
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx", "other.0001.dpx"})
        folder.WriteFile(std::string("shots/") + name, "not read before it is shown");
    tintara = Start({shots + "red.0001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    std::string window;
    if (FILE* pipe = popen(("DISPLAY=" + display.Name() + " timeout 60 " + kMainWindowSearch).c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, pipe) != nullptr) window = line;
        pclose(pipe);
    }
    ASSERT_FALSE(window.empty());
    using Shots = std::vector<std::pair<std::string, int>>;
    ASSERT_TRUE(WaitFor([&] {
        return ShotsOf(SavedComposition(), "Command Line") == Shots{{"red.#.dpx", 0}};
    })) << SavedComposition();
    FileDropper dropper(display.Name());
    ASSERT_TRUE(dropper.Drop(xcb_window_t(std::stoul(window)), 960, 500,
                             {folder.File("shots/plate.0001.dpx"), folder.File("shots/plate.0002.dpx"),
                              folder.File("shots/other.0001.dpx")}))
        << "the window did not take the drop";
    const Shots inserted{{"red.#.dpx", 0}, {"plate.#.dpx", 24}, {"other.#.dpx", 27}};
    std::string saved;
    EXPECT_TRUE(WaitFor([&] { return ShotsOf(saved = SavedComposition(), "Command Line") == inserted; }, kPatience))
        << saved << Log();
    EXPECT_EQ(saved.find("<timeline>", saved.find("<timeline>") + 1), std::string::npos) << "a timeline of its own";
    EXPECT_NE(Log().find("Dropped: " + folder.File("shots/plate.0001.dpx")), std::string::npos) << Log();
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return ShotsOf(SavedComposition(), "Command Line") == Shots{{"red.#.dpx", 0}};
        },
        kPatience))
        << SavedComposition();
}

TEST_F(TintaraDrop, ASequenceDraggedFromTheDesktopLandsUnderThePointerAClipMovesAndAClipDraggedOutGoes) {
    const std::string shots = folder.File("shots/");
    ASSERT_TRUE(MakeColourSequence(shots, "red", "0xff0000", 1, 24));
    ASSERT_TRUE(MakeColourSequence(shots, "blue", "0x2040ff", 101, 36));
    tintara = Start({shots + "red.0001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // Room on the time axis past the red shot, and a second timeline above the first.
    ASSERT_EQ(LauncherCommand("In_Outs.SetOutPoint 95"), 0);
    ASSERT_EQ(LauncherCommand("Timeline.AddToSetup " + shots + "blue.0101.dpx"), 0);
    using Shots = std::vector<std::pair<std::string, int>>;
    const Shots red{{"red.#.dpx", 0}};
    ASSERT_TRUE(WaitFor(
        [&] {
            return ShotsOf(SavedComposition(), "Untitled") == Shots{{"blue.#.dpx", 0}};
        },
        Scaled(30s)))
        << SavedComposition();
    ASSERT_EQ(ShotsOf(SavedComposition(), "Command Line"), red);

    // D, and the folder typed into the path bar: the blue sequence is the first tile.
    Xdotool("mousemove 960 540 key d");
    std::this_thread::sleep_for(2s);
    Xdotool("mousemove 700 37 click 1 sleep 0.5 key --repeat 100 BackSpace");
    Xdotool("type --delay 40 '" + shots + "'");
    Xdotool("key Return");
    Picture shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = Screen();
            if (shown.width == 0) return false;
            const unsigned char* tile = shown.At(kFirstTileX, kFirstTileY - 25);
            return tile[0] < 60 && tile[2] > 200;
        },
        Scaled(30s)))
        << "no blue thumbnail";
    // The red shot spans frames [0, 24) of the lower view's track: the time axis from it.
    const int editorTop = PictureAreaBottom(shown);
    const int lowerRow = editorTop + kViewTop + kViewStep + kTrackRow, upperRow = editorTop + kViewTop + kTrackRow;
    const auto [first, last] = ClipSpan(shown, lowerRow);
    ASSERT_GT(first, 0) << "no shot on the lower track at y " << lowerRow;
    const double zoom = (last + 1 - first) / 24.0;
    const auto xOf = [&](int frame) { return first + int(std::floor(frame * zoom + 0.5)); };
    const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };

    // The tile carried to frame 72 of the lower track and Escape pressed before the release: nothing lands. Carried
    // to frame 48 and released, the sequence lands there.
    const auto carryTile = [&](int frame) {
        Xdotool("mousemove " + at(kFirstTileX, kFirstTileY) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                at(kFirstTileX + 20, kFirstTileY + 20) + " sleep 0.2 mousemove " + at(xOf(frame), lowerRow - 60) +
                " sleep 0.2 mousemove " + at(xOf(frame), lowerRow) + " sleep 0.5");
    };
    carryTile(72);
    Xdotool("key Escape sleep 0.3 mouseup 1");
    carryTile(48);
    (void)Screen("dropping-sequence.png");
    Xdotool("mouseup 1");
    const Shots dropped{{"red.#.dpx", 0}, {"blue.#.dpx", 48}};
    EXPECT_TRUE(WaitFor([&] { return ShotsOf(SavedComposition(), "Command Line") == dropped; }, kPatience))
        << SavedComposition();

    // The new shot, grabbed in its drag zone, dragged to frame 60 of the upper timeline's track: it moves there.
    const int grab = 28;
    Xdotool("mousemove " + at(xOf(48) + grab, lowerRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
            at(xOf(48) + grab + 15, lowerRow - 5) + " sleep 0.2 mousemove " + at(xOf(60) + grab, upperRow + 20) +
            " sleep 0.2 mousemove " + at(xOf(60) + grab, upperRow) + " sleep 0.5");
    (void)Screen("dragging-clip.png");
    Xdotool("mouseup 1");
    std::string saved;
    EXPECT_TRUE(WaitFor(
        [&] {
            saved = SavedComposition();
            const Shots upper = ShotsOf(saved, "Untitled");
            return ShotsOf(saved, "Command Line") == red && upper.size() == 2 && upper[1].first == "blue.#.dpx" &&
                   std::abs(upper[1].second - 60) <= 1;
        },
        kPatience))
        << saved;

    // Ctrl+Z brings the clip back, and then takes the dropped sequence away.
    Xdotool("mousemove " + at(700, upperRow) + " sleep 0.2 key ctrl+z");
    EXPECT_TRUE(WaitFor(
        [&] {
            saved = SavedComposition();
            return ShotsOf(saved, "Command Line") == dropped && ShotsOf(saved, "Untitled") == Shots{{"blue.#.dpx", 0}};
        },
        kPatience))
        << saved;
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return ShotsOf(SavedComposition(), "Command Line") == red; }, kPatience))
        << SavedComposition();

    // The upper timeline's shot dragged out of the editor. The desktop's list takes it and does nothing with it:
    // the shot stays. Over the desktop's tab row nothing takes it: with Ctrl held at the release it stays;
    // without, it goes, and its timeline with it; Ctrl+Z brings both back.
    const Shots blue{{"blue.#.dpx", 0}};
    const auto dragOut = [&](const std::string& to, const char* release) {
        Xdotool("mousemove " + at(xOf(0) + grab, upperRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                at(xOf(0) + grab + 15, upperRow - 10) + " sleep 0.2 mousemove 960 300 sleep 0.2 mousemove " + to +
                " sleep 0.5 " + release);
    };
    dragOut("960 320", "mouseup 1");
    std::this_thread::sleep_for(500ms);  // a deletion would have come by now
    EXPECT_EQ(ShotsOf(SavedComposition(), "Untitled"), blue) << SavedComposition();
    dragOut("960 12", "keydown ctrl mouseup 1 keyup ctrl");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ShotsOf(SavedComposition(), "Untitled"), blue) << SavedComposition();
    dragOut("960 12", "mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return ShotsOf(SavedComposition(), "Untitled").empty(); }, kPatience))
        << SavedComposition();
    EXPECT_EQ(ShotsOf(SavedComposition(), "Command Line"), red);
    Xdotool("mousemove " + at(700, lowerRow) + " sleep 0.2 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return ShotsOf(SavedComposition(), "Untitled") == blue; }, kPatience))
        << SavedComposition();
}
