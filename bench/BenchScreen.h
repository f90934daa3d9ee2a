#pragma once

// For the benchmarks that drive the real program on a display of their own: the pointer moved through the X
// server's test extension and the screen read back, through one connection.

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system/GradingScreen.h"
#include "system/TintaraFixture.h"

// The pointer and the screen of a display, through one connection: the pointer moves through the test extension
// (as a device would move it), the screen is read pixel by pixel or whole.
class CKvBenchScreen {
public:
    explicit CKvBenchScreen(const std::string& display) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(m_connection, &m_testExtension);
        m_canFake = test != nullptr && test->present != 0;
    }
    ~CKvBenchScreen() { xcb_disconnect(m_connection); }
    CKvBenchScreen(const CKvBenchScreen&) = delete;
    CKvBenchScreen& operator=(const CKvBenchScreen&) = delete;

    [[nodiscard]] bool Usable() const { return m_root != 0 && m_canFake; }

    /// Sends one input event (6 motion, 4 button press, 5 button release) and flushes it to the server.
    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint8_t type, detail;
            std::uint16_t pad0;
            std::uint32_t time, root, pad1, pad2;
            std::int16_t rootX, rootY;
            std::uint8_t pad3[7];
            std::uint8_t device;
        } request{};
        static_assert(sizeof request == 36);
        request.type = type;
        request.detail = detail;
        request.root = m_root;
        request.rootX = std::int16_t(x);
        request.rootY = std::int16_t(y);
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t protocol{1, &m_testExtension, 2 /* FakeInput */, 1};
        (void)xcb_send_request(m_connection, 0, parts + 2, &protocol);
        xcb_flush(m_connection);
    }
    void MoveTo(int x, int y) { Fake(6, 0, x, y); }
    void Press() { Fake(4, 1); }
    void Release() { Fake(5, 1); }
    void Click(int x, int y) {
        MoveTo(x, y);
        Press();
        Release();
    }

    /// The pixel at (x, y) as 0xRRGGBB; empty when the server did not answer.
    std::optional<std::uint32_t> Pixel(int x, int y) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        if (reply == nullptr) return std::nullopt;
        std::uint32_t value = 0;
        if (xcb_get_image_data_length(reply) >= 4) std::memcpy(&value, xcb_get_image_data(reply), 4);
        std::free(reply);
        return value & 0xFFFFFFu;
    }

    /// The whole screen as 8-bit RGB, read in bands that fit the server's request size.
    tintara_test::Picture Grab() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        tintara_test::Picture picture;
        picture.width = screen->width_in_pixels;
        picture.height = screen->height_in_pixels;
        picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
        for (int top = 0; top < picture.height; top += 64) {
            const int rows = std::min(64, picture.height - top);
            xcb_get_image_reply_t* reply =
                xcb_get_image_reply(m_connection,
                                    xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, std::int16_t(top),
                                                  std::uint16_t(picture.width), std::uint16_t(rows), ~0u),
                                    nullptr);
            if (reply == nullptr) return {};
            const std::uint8_t* data = xcb_get_image_data(reply);
            if (xcb_get_image_data_length(reply) < picture.width * rows * 4) {
                std::free(reply);
                return {};
            }
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const std::uint8_t* bgrx = data + (std::size_t(y) * picture.width + x) * 4;
                    unsigned char* rgb = &picture.rgb[((std::size_t(top) + y) * picture.width + x) * 3];
                    rgb[0] = bgrx[2];
                    rgb[1] = bgrx[1];
                    rgb[2] = bgrx[0];
                }
            std::free(reply);
        }
        return picture;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_canFake = false;
    xcb_extension_t m_testExtension{"XTEST", 0};
};

using tintara_test::kTrackRowOffset;
// The status bar along the window's bottom.
inline constexpr int kStatusBarHeight = 31;

// Opens the footage, selects its clip and adds a Primary: the grading panel shows under the timeline window with
// the Primary's wheels. The centre of the Offset wheel and a sky pixel of the sample's 1920 x 1080 picture on the
// screen; empty on failure.
struct SKvOpenedPrimary {
    std::pair<int, int> wheel, sky;
};
inline std::optional<SKvOpenedPrimary> OpenWithPrimary(tintara_test::TintaraFixture& run, CKvBenchScreen& screen,
                                                       const std::vector<std::string>& arguments,
                                                       std::unique_ptr<tintara_test::Child>& tintara) {
    using namespace std::chrono_literals;
    using tintara_test::Picture;
    using tintara_test::WaitFor;
    // Another build of the program beside this one, for a figure and its peer from the same run.
    const char* other = std::getenv("TINTARA_BENCH_PROGRAM");
    tintara = other != nullptr && *other != 0 ? run.Start(arguments, other) : run.Start(arguments);
    if (!run.WaitUntilRunning(*tintara)) return std::nullopt;
    // Once the composition can be saved the footage is in the timeline window.
    if (!WaitFor([&] { return run.SavedComposition().find("</KorvexComposition>") != std::string::npos; }, 60s))
        return std::nullopt;
    // The timeline window's top once the program's window has taken the screen: a click on the small window's
    // track lands on the transport.
    const int shownBottom = tintara_test::SettledBottom([&] {
        const Picture shown = screen.Grab();
        return shown.Empty() ? 0 : tintara_test::PictureAreaBottom(shown);
    });
    if (shownBottom == 0) return std::nullopt;
    screen.Click(600, shownBottom + kTrackRowOffset);
    std::this_thread::sleep_for(500ms);
    if (run.LauncherCommand("Grading_Interface.AddPrimary") != 0) return std::nullopt;
    // The panel comes up raised to half the screen, where the wheels show whole. A build that leaves it lower
    // (a strip for the controls above the looks browser) has its top border, the divider above its tab row,
    // dragged up, as a colourist gives the wheels room, once the panel has taken its place.
    if (!WaitFor(
            [&] {
                const Picture shown = screen.Grab();
                return !shown.Empty() && tintara_test::PictureAreaBottom(shown) < shownBottom - 200;
            },
            30s))
        return std::nullopt;
    // A panel that grows does so in the tick that shows it.
    Picture before;
    const bool raised = WaitFor(
        [&] {
            before = screen.Grab();
            return !before.Empty() && tintara_test::PictureAreaBottom(before) < shownBottom - 400;
        },
        5s);
    const int tabRowTop =
        before.Empty() ? 0 : tintara_test::PanelTabRow(before, tintara_test::PictureAreaBottom(before), 1000).first;
    if (!raised && tabRowTop > 0) {
        const int panelTop = tabRowTop - 5;
        screen.MoveTo(700, panelTop);
        std::this_thread::sleep_for(200ms);
        screen.Press();
        for (int y = panelTop; y >= 200; y -= 50) {
            screen.MoveTo(700, y);
            std::this_thread::sleep_for(30ms);
        }
        screen.Release();
    }
    SKvOpenedPrimary opened;
    const bool found = WaitFor(
        [&] {
            const Picture shown = screen.Grab();
            if (shown.Empty() || tintara_test::PictureAreaBottom(shown) >= shownBottom - 400) return false;
            // Below the raised panel's tab row: the wheels stand first in its controls.
            const int raisedPanelTop = shown.height - kStatusBarHeight - shown.height / 2;
            opened.wheel = tintara_test::FirstWheel(shown, raisedPanelTop + 33);
            const double fit = tintara_test::Fit(shown);
            const int top = tintara_test::PictureTop(shown);
            const int left = tintara_test::PictureLeft(shown, top, fit);
            opened.sky = {left + int(1700 * fit), top + int(300 * fit)};
            return opened.wheel.first > 0;
        },
        30s);
    if (!found) return std::nullopt;
    std::this_thread::sleep_for(2s);  // the read-ahead done and the panel drawn
    return opened;
}
