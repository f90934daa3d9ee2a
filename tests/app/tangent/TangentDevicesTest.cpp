#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/tangent/TangentDevices.h"
#include "core/CommandMessage.h"
#include "core/ParameterSet.h"
#include "core/settings/Property.h"
#include "core/settings/Settings.h"
#include "panels/grading/GradingPanelFrame.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kBindings = R"(<tangent>
  <bind><key>1.F3</key><modifier>1.Soft1_3</modifier><down>Command(Grading.Down)</down><up>Command(Grading.Up)</up></bind>
  <bind><key>1.Soft1_3</key><down>Command(Modifier.Down)</down></bind>
  <bind><encoder>0.1</encoder><parameter>123</parameter><scale>2</scale></bind>
  <bind><encoder>0.2</encoder><playback>MasterTime</playback></bind>
  <bind><encoder>0.3</encoder><stereo>WindowRBottom</stereo></bind>
  <bind><encoder>0.4</encoder><stereo>WindowXBottom</stereo></bind>
  <bind><key>0.F1</key><down>Command(Playback.Play)</down></bind>
  <stategroup><name>GUI_PropertiesPanel</name>
    <state><name>Inactive</name></state>
    <state><name>Timeline</name><onactivate>Command(Page.Timeline)</onactivate></state>
  </stategroup>
</tangent>)";

/// A manager over a binding file, posting into a list.
struct Manager {
    explicit Manager(const char* bindings = kBindings, std::function<void(SKvTangentOptions&)> adjust = {}) {
        folder.WriteFile("TangentDevices.xml", bindings);
        SKvTangentOptions options;
        options.settings = &settings;
        options.bindingFile = CKvString(folder.File("TangentDevices.xml").c_str());
        options.openWave = [] { return std::unique_ptr<IKvTangentHidDevice>(); };
        options.post = [this](std::unique_ptr<CKvCommandMessage> message) {
            std::lock_guard lock(mutex);
            std::string text = message->GetName().Str() + " ";
            if (const CKvParameterSet* parameters = message->GetParameterSet()) {
                for (const char* name : {"ID", "Offset"})
                    if (const CKvProperty* value = parameters->Find(CKvString(name)))
                        text += std::string(name) + "=" + value->GetString().Str() + " ";
            } else {
                text += message->GetParameter().Str();
            }
            commands.push_back(text);
        };
        if (adjust) adjust(options);
        devices = std::make_unique<CKvTangentDevices>(std::move(options));
    }
    std::vector<std::string> Commands() {
        std::lock_guard lock(mutex);
        return commands;
    }

    TempFolder folder;
    CKvString buffer;
    CKvSettings settings{&buffer, CKvString("values"), false};
    std::mutex mutex;
    std::vector<std::string> commands;
    std::unique_ptr<CKvTangentDevices> devices;
};

TEST(TangentDispatch, AComboReleasesThroughWhatWasPressedAndModifiersHoldOnlyOnceDown) {
    Manager m;
    CKvTangentDevices& d = *m.devices;
    const TangentControlCode modifier = 0x0103, key = 0x0102;  // 1.Soft1_3 and 1.F3
    d.OnKey(true, modifier);                                   // its own binding, looked up with no modifier held
    d.OnKey(true, key);                                        // Key258+259
    d.OnKey(false, modifier);
    EXPECT_TRUE(d.GetHeldModifiers().empty());
    d.OnKey(false, key);
    EXPECT_EQ(m.Commands(), (std::vector<std::string>{"Modifier.Down ", "Grading.Down ", "Grading.Up "}));
    d.OnKey(true, key);  // bound only with the modifier
    EXPECT_EQ(m.Commands().size(), 3u);
}

TEST(TangentDispatch, EncodersPostTheirTargetsScaled) {
    Manager m;
    CKvTangentDevices& d = *m.devices;
    d.PerformActions(CKvString("SetEncoderSpeed(1.5)"), false);
    d.OnEncoder(10, 0x0001);
    d.OnEncoder(-2.5, 0x0002);
    d.OnEncoder(2.5, 0x0002);
    d.PerformActions(CKvString("SetEncoderSpeed(1)"), false);
    d.OnEncoder(1, 0x0003);
    d.OnEncoder(1, 0x0004);  // no such side: nothing
    d.OnEncoder(1, 0x0009);  // unbound
    EXPECT_EQ(m.Commands(), (std::vector<std::string>{"Grading_Interface.OffsetHWValue ID=123 Offset=0.03 ",
                                                      "Playback.MoveByFrames -2", "Playback.MoveByFrames 3",
                                                      "Stereo_Panel.FloatingWindow ID=5 Offset=0.1 "}));
}

TEST(TangentDispatch, ASensitivityOfZeroKeepsItsDefaultInsteadOfDividingByIt) {
    Manager m;
    m.settings.Set(CKvString("TangentDevices.ValueSensitivity"), 0.0);
    m.settings.Set(CKvString("TangentDevices.BallSensitivity"), -5.0);
    m.devices->ReadSensitivity();
    EXPECT_DOUBLE_EQ(m.devices->GetValueSensitivity(), 1000);
    EXPECT_DOUBLE_EQ(m.devices->GetBallSensitivity(), 3500);
    m.devices->OnEncoder(10, 0x0001);
    EXPECT_EQ(m.Commands(), (std::vector<std::string>{"Grading_Interface.OffsetHWValue ID=123 Offset=0.02 "}));
}

TEST(TangentDispatch, ActionTextsAreReadAsTheBindingFileWritesThem) {
    Manager m;
    CKvTangentDevices& d = *m.devices;
    d.PerformActions(CKvString("Command(PanAndScan.Reset, 1); Command(PanAndScan.ToggleRightEye);;Command X.Y, 2;Foo"),
                     false);
    EXPECT_EQ(m.Commands(), (std::vector<std::string>{"Masks.Reset 1", "PanAndScan.ToggleRightEye ", "X.Y 2"}));
    d.PerformActions(CKvString("SetEncoderSpeed 0.5"), false);
    EXPECT_DOUBLE_EQ(d.GetEncoderSpeed(), 0.5);
    d.PerformActions(CKvString("SetEncoderSpeed12"), false);  // the sixteenth character goes with the keyword
    EXPECT_DOUBLE_EQ(d.GetEncoderSpeed(), 2.0);
    d.PerformActions(CKvString("SetEncoderSpeed(fast)"), false);
    EXPECT_DOUBLE_EQ(d.GetEncoderSpeed(), 2.0);
}

TEST(TangentDispatch, AnActionThatSelectsItsOwnStateForeverIsCut) {
    Manager m(R"(<r><stategroup><name>G</name>
        <state><name>Loop</name><onactivate>SetState(G.Loop); Command(Again)</onactivate></state>
      </stategroup></r>)");
    m.devices->PerformActions(CKvString("SetState(G.Loop)"), false);
    EXPECT_GT(m.Commands().size(), 0u);
    EXPECT_LT(m.Commands().size(), 100u);
}

TEST(TangentDevices, WithoutABindingFileNothingIsServed) {
    Manager m("");
    EXPECT_FALSE(m.devices->HasBindings());
    Manager broken("<tangent><bind></bind></tangent>");
    EXPECT_FALSE(broken.devices->HasBindings());
    EXPECT_EQ(broken.settings.GetString(CKvString("TangentDevices.Panel0.Status"), CKvString("x")).Str(), "");
}

TEST(TangentDevices, AReconnectReturnsWhileTheSearchRunsAndThenSearchesAgain) {
    // The WAVE search of the first run is held until the test lets it go: a reconnect that waited for the
    // thread would wait for that.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int searches = 0;
    Manager m(kBindings, [&](SKvTangentOptions& options) {
        options.openWave = [&] {
            std::unique_lock lock(mutex);
            ++searches;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            return std::unique_ptr<IKvTangentHidDevice>();
        };
    });
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
    m.devices->Start(frame);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return searches == 1; }));
    }
    auto restart = std::async(std::launch::async, [&m] { m.devices->Restart(); });
    const bool returned = restart.wait_for(30s) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(returned);
    restart.wait();
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return searches == 2; }));
    }
    m.devices.reset();
    delete frame;
}

TEST(TangentStateView, ShowsEachLevelIndentedAndTheInactiveStatesGreyBelowTheTabRow) {
    PixelHost host;
    auto* view = new CKvTangentStateView(host.root.get());
    // The room that docked windows leave: the view keeps to it.
    view->OnParentResized({0, 24, 1280, 600}, nullptr);
    EXPECT_EQ(view->GetRect(), (CKvRect{0, 24, 400, 600}));
    EXPECT_FALSE(view->IsVisible()) << "no tree yet: nothing to stand empty";
    // A root with a group of two states, the first current, as the tree describes itself.
    view->SetText(CKvString("Root<br>  G (group)<br>    Shown<br>    <fg gray>Hidden</fg><br>"));
    host.Dispatch();
    EXPECT_TRUE(view->IsVisible());
    view->Render(true);
    // Each line of text: its first column and its brightest pixel.
    struct Line {
        int left = 1 << 20;
        int brightest = 0;
    };
    std::vector<Line> lines;
    const CKvSize size = view->GetSurfaceSize();
    const std::uint32_t background = PixelHost::PixelOf(*view, size.width - 2, size.height - 2);
    bool inLine = false;
    for (int y = 0; y < size.height; ++y) {
        Line row;
        for (int x = 0; x < size.width - 20; ++x) {
            const std::uint32_t pixel = PixelHost::PixelOf(*view, x, y);
            if (pixel == background) continue;
            row.left = std::min(row.left, x);
            row.brightest =
                std::max(row.brightest, int(std::max({pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF})));
        }
        const bool text = row.brightest > 0;
        if (text && !inLine) lines.emplace_back();
        if (text) {
            lines.back().left = std::min(lines.back().left, row.left);
            lines.back().brightest = std::max(lines.back().brightest, row.brightest);
        }
        inLine = text;
    }
    ASSERT_EQ(lines.size(), 4u) << "Root, G (group), Shown, Hidden";
    EXPECT_GT(lines[1].left, lines[0].left + 5) << "the group one level in";
    EXPECT_GT(lines[2].left, lines[1].left + 5) << "its states one further";
    EXPECT_NEAR(lines[3].left, lines[2].left, 2);
    EXPECT_LT(lines[3].brightest, lines[2].brightest - 60) << "the state not current in grey";
    delete view;
}

TEST(TangentStateView, ANewTextKeepsWhereTheViewWasScrolledTo) {
    PixelHost host;
    auto* view = new CKvTangentStateView(host.root.get());
    const auto tree = [](const char* name) {
        std::string markup;
        for (int i = 0; i < 120; ++i) markup += std::string(name) + " " + std::to_string(i) + "<br>";
        return CKvString(markup.c_str());
    };
    view->SetText(tree("State"));
    host.Dispatch();
    view->Render(true);
    ASSERT_GT(view->GetContentSizeField().height, view->Height()) << "the tree is taller than the view";
    view->ScrollTo({0, 300});
    ASSERT_EQ(view->GetScrollOffset().y, 300);
    // The states change while the colourist reads further down: the view shows the new tree where it was.
    view->SetText(tree("Other"));
    host.Dispatch();
    view->Render(true);
    EXPECT_EQ(view->GetScrollOffset().y, 300);
    delete view;
}

/// A CP200 panel on the loopback interface: it records what it is sent and answers the sender's own port. It takes
/// a port of its own unless given one, on 127.0.0.1 unless given another address of the loopback block.
class FakePanel {
public:
    explicit FakePanel(const char* host = "127.0.0.1", int port = 0)
        : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr(host);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~FakePanel() { ::close(m_fd); }
    FakePanel(const FakePanel&) = delete;
    FakePanel& operator=(const FakePanel&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    bool Receive(int timeoutMs) {
        pollfd poll{m_fd, POLLIN, 0};
        if (::poll(&poll, 1, timeoutMs) <= 0) return false;
        std::uint8_t buffer[512];
        socklen_t size = sizeof m_manager;
        const ssize_t length =
            ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&m_manager), &size);
        if (length <= 0) return false;
        received.emplace_back(buffer, buffer + length);
        return true;
    }
    /// Sends to the manager that last sent to this panel, or to `other`.
    void Answer(const std::vector<std::uint8_t>& bytes, const FakePanel* other = nullptr) {
        const sockaddr_in& to = other != nullptr ? other->m_manager : m_manager;
        ASSERT_EQ(::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    /// Whether the panel was sent `text` for a display line.
    [[nodiscard]] bool Shown(const std::string& text) const {
        return std::any_of(received.begin(), received.end(), [&text](const std::vector<std::uint8_t>& message) {
            return message.size() > 4 && message[0] == 0x03 &&
                   std::string(message.begin() + 3, message.end() - 1) == text;
        });
    }

    std::vector<std::vector<std::uint8_t>> received;

private:
    int m_fd;
    int m_port = 0;
    sockaddr_in m_manager{};
};

/// Answers the manager's offer of an address to slot 0 from each of `answering` (with its panel type), until the
/// manager takes a reply. It listens for replies for five times 10 ms after its offer, and a loaded machine may
/// keep this thread from answering that soon: the slot is then "Not found", and the search runs again, as the
/// user's Reconnect runs it. False when no offer came or no search took a reply.
bool AnswerOffers(Manager& m, FakePanel& offered, const std::vector<std::pair<FakePanel*, std::uint8_t>>& answering) {
    const CKvString status("TangentDevices.Panel0.Status");
    for (int search = 0; search < 10; ++search) {
        if (search > 0) {
            m.settings.Set(status, CKvString());  // so that the last search's outcome is not taken for this one's
            m.devices->Restart();
        }
        const auto offer = [&offered] {
            const std::vector<std::uint8_t>& last = offered.received.back();
            return last.size() == 16 && last[0] == 0x01;
        };
        const auto sent = std::chrono::steady_clock::now() + 30s;
        while (!(offered.Receive(100) && offer()))
            if (std::chrono::steady_clock::now() > sent) return false;
        for (const auto& [panel, type] : answering)
            panel->Answer({0x81, 0, 0, 0, 0, 0, type}, panel == &offered ? nullptr : &offered);
        const auto taken = std::chrono::steady_clock::now() + 30s;
        std::string outcome;
        while ((outcome = m.settings.GetString(status, CKvString()).Str()).rfind("Connected", 0) != 0 &&
               outcome != "Not found" && std::chrono::steady_clock::now() < taken)
            std::this_thread::sleep_for(5ms);
        if (outcome != "Not found") return outcome.rfind("Connected", 0) == 0;
    }
    return false;
}

TEST(TangentDevices, FindsAPanelGivesItItsAddressAndTurnsItsKeysIntoCommands) {
    FakePanel panel;
    Manager m(kBindings, [&panel](SKvTangentOptions& options) {
        options.port = panel.Port();
        options.assignmentHost = CKvString("127.0.0.1");  // the panels' broadcast, kept on this machine
    });
    m.settings.Set(CKvString("TangentDevices.StartIP"), CKvString("10.1.2.10"));
    m.settings.Set(CKvString("TangentDevices.Panel0.ID"), 0x1234u);
    m.settings.Set(CKvString("TangentDevices.Panel1.ID"), 65536u);  // its low half is 0: disabled
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
    m.devices->Start(frame);

    ASSERT_TRUE(AnswerOffers(m, panel, {{&panel, 1}}));
    const std::vector<std::uint8_t> assignment{0x01, 0x12, 0x34, 0, 10, 1, 2, 10, 255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(panel.received.front(), assignment);
    // The panel shows the probe's lines, then the program's name.
    while (panel.Receive(3000)) {
        const auto& last = panel.received.back();
        if (last[0] == 0x03 &&
            std::string(last.begin() + 3, last.end() - 1).find("Panel IP Address") != std::string::npos && last[1] == 3)
            break;
    }
    // Once it is served, a press of 0.F1 and an encoder turn in one datagram.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m.Commands().empty() && std::chrono::steady_clock::now() < deadline) {
        panel.Answer({0x82, 0x00, 0x01, 0x83, 0x01, 0x00, 0x05});
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(m.Commands().empty());
    EXPECT_EQ(m.Commands().front(), "Playback.Play ");
    // The grading panel, given its first selection, shows its Timeline page: the panels follow it there.
    frame->ClearClip(nullptr);
    const auto followed = std::chrono::steady_clock::now() + 10s;
    const auto hasPage = [&m] {
        const std::vector<std::string> commands = m.Commands();
        return std::find(commands.begin(), commands.end(), "Page.Timeline ") != commands.end();
    };
    while (!hasPage() && std::chrono::steady_clock::now() < followed) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(hasPage());
    // A reset takes the group back to its first state, then selects the shown page's state again.
    m.devices->ResetStates();
    const auto pages = [&m] {
        const std::vector<std::string> commands = m.Commands();
        return std::count(commands.begin(), commands.end(), "Page.Timeline ");
    };
    const auto reset = std::chrono::steady_clock::now() + 10s;
    while (pages() < 2 && std::chrono::steady_clock::now() < reset) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pages(), 2);
    // Serving begins after every slot was probed.
    EXPECT_EQ(m.settings.GetString(CKvString("TangentDevices.Panel0.Status"), CKvString()).Str(),
              "Connected (CP200-B, IP: 127.0.0.1)");
    EXPECT_EQ(m.settings.GetString(CKvString("TangentDevices.Panel1.Status"), CKvString()).Str(),
              "Disabled: Enter panel ID to enable");
    m.devices.reset();
    delete frame;
}

TEST(TangentDevices, EachEnabledSlotIsOfferedTheNextAddressOfTheBlockAndADisabledOneNone) {
    const struct {
        const char* start;
        std::array<std::uint32_t, 4> ids;
        std::vector<std::string> offers;
    } cases[] = {
        {"10.1.2.10", {0x1234, 0, 0x5678, 0}, {"10.1.2.10", "10.1.2.11"}},
        {"10.1.2.255", {1, 2, 0, 0}, {"10.1.2.255", "10.1.2.0"}},  // no carry into the third byte
    };
    for (const auto& [start, ids, offers] : cases) {
        FakePanel silent;  // hears the offers and answers none
        Manager m(kBindings, [&silent](SKvTangentOptions& options) {
            options.port = silent.Port();
            options.assignmentHost = CKvString("127.0.0.1");
        });
        m.settings.Set(CKvString("TangentDevices.StartIP"), CKvString(start));
        for (int n = 0; n < 4; ++n)
            m.settings.Set(CKvString(("TangentDevices.Panel" + std::to_string(n) + ".ID").c_str()), ids[n]);
        PixelHost host;
        auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
        m.devices->Start(frame);
        std::vector<std::string> offered;
        while (offered.size() < offers.size() && silent.Receive(10000)) {
            const std::vector<std::uint8_t>& offer = silent.received.back();
            ASSERT_EQ(offer.size(), 16u);
            offered.push_back(std::to_string(offer[4]) + "." + std::to_string(offer[5]) + "." +
                              std::to_string(offer[6]) + "." + std::to_string(offer[7]));
        }
        EXPECT_EQ(offered, offers) << start;
        // No panel answered: the search ends.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (m.devices->IsRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(m.devices->IsRunning());
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(
                m.settings
                    .GetString(CKvString(("TangentDevices.Panel" + std::to_string(n) + ".Status").c_str()), CKvString())
                    .Str(),
                ids[n] != 0 ? "Not found" : "Disabled: Enter panel ID to enable")
                << start << " " << n;
        m.devices.reset();
        delete frame;
    }
}

TEST(TangentDevices, TwoPanelsAnsweringOneSlotShareItsNumberAndItsTextsGoToTheFirstInTheTablesOrder) {
    // The table keeps the panels in its hash order (CRC-32 registers, zlib's inverted: 127.0.0.4 5822ECD8, before
    // 127.0.0.10 D3FEBCE3), where by their addresses' text "127.0.0.10" would come first.
    FakePanel offered("127.0.0.10");
    FakePanel other("127.0.0.4", offered.Port());
    Manager m(R"(<tangent><displaytext><display>0.0.0</display><text>Root</text></displaytext></tangent>)",
              [&offered](SKvTangentOptions& options) {
                  options.port = offered.Port();
                  options.assignmentHost = CKvString("127.0.0.10");
              });
    m.settings.Set(CKvString("TangentDevices.StartIP"), CKvString("10.1.2.10"));
    m.settings.Set(CKvString("TangentDevices.Panel0.ID"), 0x1234u);
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
    m.devices->Start(frame);
    ASSERT_TRUE(AnswerOffers(m, offered, {{&offered, 1}, {&other, 2}}));
    // Once they are served, the root state's line for panel 0 goes to one of them.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!other.Shown("Root") && !offered.Shown("Root") && std::chrono::steady_clock::now() < deadline) {
        (void)other.Receive(20);
        while (offered.Receive(0)) {
        }
    }
    EXPECT_EQ(m.devices->GetPanelCount(), 2u);
    EXPECT_TRUE(other.Shown("Root"));
    EXPECT_FALSE(offered.Shown("Root"));
    EXPECT_EQ(m.settings.GetString(CKvString("TangentDevices.Panel0.Status"), CKvString()).Str(),
              "Connected (CP200-T, IP: 127.0.0.4)");
    m.devices.reset();
    delete frame;
}

TEST(TangentDevices, APanelThatStopsAnsweringIsShownLostUntilItAnswersAgain) {
    FakePanel panel;
    Manager m(kBindings, [&panel](SKvTangentOptions& options) {
        options.port = panel.Port();
        options.assignmentHost = CKvString("127.0.0.1");
    });
    m.settings.Set(CKvString("TangentDevices.StartIP"), CKvString("10.1.2.10"));
    m.settings.Set(CKvString("TangentDevices.Panel0.ID"), 0x1234u);
    m.settings.Set(CKvString("TangentDevices.KeepAliveInterval"), 1.0);
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
    m.devices->Start(frame);
    ASSERT_TRUE(AnswerOffers(m, panel, {{&panel, 1}}));
    const auto status = [&m] {
        return m.settings.GetString(CKvString("TangentDevices.Panel0.Status"), CKvString()).Str();
    };
    const auto identifies = [&panel] {
        return std::count(panel.received.begin(), panel.received.end(), std::vector<std::uint8_t>{0x06, 0x00});
    };
    const std::string connected = "Connected (CP200-B, IP: 127.0.0.1)";
    const auto found = std::chrono::steady_clock::now() + 10s;
    while (status() != connected && std::chrono::steady_clock::now() < found) (void)panel.Receive(50);
    ASSERT_EQ(status(), connected);
    // While it answers each identify message, it stays connected over several intervals, the probe's included.
    const auto answering = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < answering) {
        if (panel.Receive(50) && panel.received.back() == std::vector<std::uint8_t>{0x06, 0x00})
            panel.Answer({0x86, 0x00});
        ASSERT_EQ(status(), connected);
    }
    EXPECT_GE(identifies(), 3);
    // Silent, it is asked again and shown lost; its slot keeps its type and address.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (status() == connected && std::chrono::steady_clock::now() < deadline) (void)panel.Receive(50);
    EXPECT_EQ(status(), "Connection lost (CP200-B, IP: 127.0.0.1)");
    // Any datagram of it brings it back.
    panel.Answer({0x86, 0x00});
    const auto back = std::chrono::steady_clock::now() + 10s;
    while (status() != connected && std::chrono::steady_clock::now() < back) (void)panel.Receive(50);
    EXPECT_EQ(status(), connected);
    m.devices.reset();
    delete frame;
}

TEST(TangentDevices, AWaveAloneIsServedItsReportsBecomeCommandsAndTheStereoTabSelectsItsState) {
    // The WAVE's hidraw node as a socket pair: each datagram one report, as hidraw hands them.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const int device = ends[1];
    FakePanel nobody;  // keeps the panels' port off the machine's own
    Manager m(R"(<tangent>
  <bind><key>WAVE.F1</key><down>Command(Playback.Play)</down></bind>
  <bind><encoder>WAVE.13</encoder><playback>MasterTime</playback></bind>
  <stategroup><name>GUI_StereoPanel</name>
    <state><name>Inactive</name></state>
    <state><name>Geometry</name><onactivate>Command(Stereo.Geometry)</onactivate></state>
  </stategroup>
</tangent>)",
              [&](SKvTangentOptions& options) {
                  options.port = nobody.Port();
                  options.assignmentHost = CKvString("127.0.0.1");
                  options.openWave = [fd = ends[0]] { return MakeTangentHidrawDevice(fd); };
              });
    m.settings.Set(CKvString("TangentDevices.StartIP"), CKvString("10.1.2.10"));  // and no CP200 has an ID
    // An input report without its ID byte: key 33 (F1) is bit 1 of its fifth byte, and encoder 13 moves by 0xF4
    // (-12, a twelfth of it for encoders 13 to 18) in its twentieth.
    std::vector<std::uint8_t> report(26, 0);
    report[4] = 0x02;
    report[19] = 0xF4;
    ASSERT_EQ(::send(device, report.data(), report.size(), 0), static_cast<ssize_t>(report.size()));
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 800, 300});
    m.devices->Start(frame);

    // The start report first, then the program's name on the middle line of each display the WAVE has.
    std::vector<std::vector<std::uint8_t>> written;
    const auto named = [&written] {
        return std::count_if(written.begin(), written.end(), [](const std::vector<std::uint8_t>& r) {
            return r.size() == 41 && r[3] == 2 && std::string(r.begin() + 6, r.begin() + 26) == " Velmora Tintara RX6";
        });
    };
    while (named() < 3) {
        pollfd poll{device, POLLIN, 0};
        ASSERT_GT(::poll(&poll, 1, 10000), 0) << "the WAVE was told " << written.size() << " reports";
        std::vector<std::uint8_t> bytes(64);
        const ssize_t length = ::recv(device, bytes.data(), bytes.size(), 0);
        ASSERT_GT(length, 0);
        bytes.resize(static_cast<std::size_t>(length));
        written.push_back(bytes);
    }
    std::vector<std::uint8_t> start(41, 0);
    start[1] = 0x01;
    start[2] = 0x1F;
    start[9] = 0xFF;
    EXPECT_EQ(written.front(), start);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m.Commands().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m.Commands(), (std::vector<std::string>{"Playback.Play ", "Playback.MoveByFrames -1"}));
    EXPECT_EQ(m.settings.GetString(CKvString("TangentDevices.Panel0.Status"), CKvString()).Str(),
              "Disabled: Enter panel ID to enable");

    // A tab of the stereo panel (any panel but the grading panel, which relays the stereo panel's tabs) selects
    // its state, through the mailbox that the panels' thread empties.
    auto* stereo = new CKvWindow(host.root.get(), {0, 0, 10, 10}, {}, CKvString("Stereo"));
    m.devices->OnPanelChanged(*stereo, CKvString("Geometry"));
    const auto followed = std::chrono::steady_clock::now() + 10s;
    while (m.Commands().size() < 3 && std::chrono::steady_clock::now() < followed) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(m.Commands().size(), 3u);
    EXPECT_EQ(m.Commands().back(), "Stereo.Geometry ");
    m.devices.reset();
    ::close(device);
    delete stereo;
    delete frame;
}

}  // namespace
