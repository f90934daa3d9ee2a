#include <gtest/gtest.h>

#include <random>

#include "RemoteTestSupport.h"
#include "core/MasterClock.h"
#include "core/settings/Settings.h"
#include "remote/RemoteClient.h"

namespace {

struct CapturingLogger : CKvLogger {
    std::mutex mutex;
    std::string text;
    void WriteText(const char* line) override {
        std::lock_guard lock(mutex);
        text += line;
    }
};

struct RecordingSink : IKvCommandSink {
    std::mutex mutex;
    std::vector<std::string> names;
    void PostCommand(std::unique_ptr<CKvCommandMessage> message) override {
        std::lock_guard lock(mutex);
        names.push_back(message->GetName().Str());
    }
};

}  // namespace

TEST(RemoteClientServer, ClientAndServerExchangeCommandsBothWays) {
    CKvCommandQueue serverQueue;
    CKvRemoteServer server(&serverQueue);
    const int port = StartLoopbackServer(server);
    EXPECT_EQ(server.GetStatusCode(), ERemoteStatus::Running);
    EXPECT_STREQ(server.GetStatusText().GetText(), "Server running...");

    CKvCommandQueue clientQueue;
    CKvRemoteClient client("127.0.0.1", port, &clientQueue, "Remote.StatusChanged");
    ASSERT_TRUE(client.WaitForConnection(5000));
    EXPECT_EQ(client.GetStatusCode(), ERemoteStatus::Running);

    for (int i = 0; i < 20; ++i) client.Send(CKvCommandMessage("Playback.GotoFrame", std::int32_t(i)));
    const auto received = TakeCommands(serverQueue, 20);
    ASSERT_EQ(received.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(received[i]->GetParameter().AsInt(), i);

    // "Starting up..." and "Connected" were announced; the server's greeting and keep-alives are not handed on.
    EXPECT_TRUE(WaitFor([&] { return server.IsConnected(); }));
    server.Send(CKvCommandMessage("Viewer.Refresh"));
    const auto back = TakeCommands(clientQueue, 3);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_STREQ(back[0]->GetName().GetText(), "Remote.StatusChanged");
    EXPECT_STREQ(back[1]->GetName().GetText(), "Remote.StatusChanged");
    EXPECT_STREQ(back[2]->GetName().GetText(), "Viewer.Refresh");
}

TEST(RemoteClientServer, WaitForMessageConsumesOrCopiesTheMatch) {
    CKvRemoteServer server;
    const int port = StartLoopbackServer(server);
    CKvCommandQueue clientQueue;
    CKvRemoteClient client("localhost", port, &clientQueue, "");
    ASSERT_TRUE(client.WaitForConnection(5000));
    ASSERT_TRUE(WaitFor([&] { return server.IsConnected(); }));

    std::unique_ptr<CKvCommandMessage> out;
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Send(CKvCommandMessage("Render.Done", "job1"));
    });
    EXPECT_TRUE(client.WaitForMessage("render.*;Other.*", &out, true, 5.0));
    sender.join();
    ASSERT_TRUE(out);
    EXPECT_STREQ(out->GetParameter().GetText(), "job1");
    EXPECT_FALSE(clientQueue.TakeDue());  // consumed

    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Send(CKvCommandMessage("Render.Done", "job2"));
    });
    EXPECT_TRUE(client.WaitForMessage("Render.Done", &out, false, 5.0));
    again.join();
    EXPECT_STREQ(out->GetParameter().GetText(), "job2");
    EXPECT_EQ(TakeCommands(clientQueue, 1).size(), 1u);  // a copy: the message went on as well

    EXPECT_FALSE(client.WaitForMessage("Nothing.*", nullptr, true, 0.05));
}

TEST(RemoteClientServer, ServerWithoutQueueHandsCommandsToTheApplicationSink) {
    RecordingSink sink;
    SetApplicationCommandSink(&sink);
    {
        CKvRemoteServer server;
        const int port = StartLoopbackServer(server);
        RawPeer peer(port);
        peer.Send(MakeFrame(MessageText("Playback.Forward")));
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard lock(sink.mutex);
            return !sink.names.empty();
        }));
    }
    SetApplicationCommandSink(nullptr);
    EXPECT_EQ(sink.names, std::vector<std::string>{"Playback.Forward"});
}

TEST(RemoteClientServer, ClientWithoutServerKeepsTryingAndConnectsOnceOneListens) {
    // A port that nobody listens on: taken from a listener that is closed again.
    int port;
    {
        CKvTcpListener probe(0, true, -1);
        port = probe.GetPort();
    }
    CKvCommandQueue queue;
    CKvRemoteClient client("127.0.0.1", port, &queue, "");
    EXPECT_FALSE(client.WaitForConnection(300));
    EXPECT_TRUE(WaitFor([&] { return client.GetStatusCode() == ERemoteStatus::Failed; }));
    CKvRemoteServer server;
    server.Reconfigure(port, true, 0, "Tintara", 0);
    EXPECT_TRUE(client.WaitForConnection(10000));
}

TEST(RemoteClientServer, ListeningOnEveryInterfaceIsLoggedAsAWarning) {
    CapturingLogger logger;
    CKvRemoteServer server;
    server.SetLogger(&logger);
    server.Reconfigure(0, false, 0, "Tintara", 0);
    ASSERT_TRUE(WaitFor([&] { return server.GetListeningPort() != 0; }));
    server.Stop();
    EXPECT_NE(logger.text.find("[KVXServer"), std::string::npos) << logger.text;
    EXPECT_NE(logger.text.find("no login"), std::string::npos) << logger.text;

    CapturingLogger quiet;
    CKvRemoteServer loopback;
    loopback.SetLogger(&quiet);
    (void)StartLoopbackServer(loopback);
    loopback.Stop();
    EXPECT_TRUE(quiet.text.empty());
}

// A second program on the port of the first cannot listen there; its log says so once, and again when it can.
TEST(RemoteClientServer, APortThatAnotherProgramHoldsIsLoggedOnceAndItsLaterListeningToo) {
    CKvRemoteServer first;
    const int port = StartLoopbackServer(first);
    ASSERT_GT(port, 0);
    CapturingLogger logger;
    CKvRemoteServer second;
    second.SetLogger(&logger);
    second.Reconfigure(port, true, 0, "Tintara", 0);
    const std::string refused = "Cannot listen for remote commands on port " + std::to_string(port) + ": ";
    const auto logged = [&] {
        std::lock_guard lock(logger.mutex);
        return logger.text;
    };
    ASSERT_TRUE(WaitFor([&] { return logged().find(refused) != std::string::npos; })) << logged();
    first.Stop();
    ASSERT_TRUE(WaitFor([&] { return second.GetListeningPort() == port; }));
    second.Stop();
    const std::string text = logged();
    EXPECT_EQ(text.find(refused), text.rfind(refused)) << text;
    EXPECT_NE(text.find("Listening for remote commands on port " + std::to_string(port)), std::string::npos) << text;
}

// Random bytes, huge lengths and peers that connect and vanish: the server must go on answering. The
// sanitizer builds run this too.
TEST(RemoteClientServer, HostilePeersLeaveTheServerAnswering) {
    CKvCommandQueue queue;
    CKvRemoteServer server(&queue);
    const int port = StartLoopbackServer(server);
    std::mt19937 random(20261228);
    std::vector<std::thread> peers;
    for (int t = 0; t < 4; ++t) {
        peers.emplace_back([&, seed = random()] {
            std::mt19937 own(seed);
            for (int i = 0; i < 25; ++i) {
                RawPeer peer(port);
                std::string bytes(std::size_t(own() % 4096), '\0');
                for (char& c : bytes) c = char(own());
                switch (i % 4) {
                    case 0:
                        break;  // connect and vanish
                    case 1:
                        peer.Send(bytes);
                        break;
                    case 2:
                        peer.Send("\xFF\xFE\xFD\x01\xF0\xFF\xFF\x7F" + bytes);
                        break;
                    case 3:
                        peer.Send(MakeFrame(bytes) + bytes.substr(0, bytes.size() / 2));
                        break;
                }
                if (own() % 2) peer.Abort();
            }
        });
    }
    for (auto& peer : peers) peer.join();

    // Still answering: a well-behaved peer gets its command through.
    RawPeer good(port);
    good.Send(MakeFrame(MessageText("Playback.Stop")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        for (auto& message : TakeCommands(queue, 1, 100)) arrived |= message->GetName().EqualsNoCase("Playback.Stop");
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(WaitFor([&] { return server.GetPeerCount() == 1; }, 10000));
}

TEST(RemoteClientServer, APeerThatNeverPausesStillGetsItsKeepAlives) {
    CKvCommandQueue queue;
    CKvRemoteServer server(&queue);
    RawPeer peer(StartLoopbackServer(server));
    std::atomic<bool> sending{true};
    std::thread busy([&] {
        const std::string frame = MakeFrame(MessageText("Test.Busy"));
        while (sending) {
            peer.Send(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto first = peer.ReadMessage("RemoteConnection.StillAlive", 3000);
    const auto second = first ? peer.ReadMessage("RemoteConnection.StillAlive", 3000) : nullptr;
    sending = false;
    busy.join();
    EXPECT_TRUE(first && second);
}

TEST(RemoteClientServer, TheTimeExchangeEstimatesThePeersClock) {
    CKvRemoteServer server;
    const int port = StartLoopbackServer(server);
    CKvRemoteClient client("127.0.0.1", port, nullptr, "");
    ASSERT_TRUE(client.WaitForConnection(5000));
    std::uint64_t remote = 0, local = 0;
    double roundTripMs = -1;
    EXPECT_FALSE(client.GetSession().GetTimeEstimate(remote, local, roundTripMs));

    const std::uint64_t before = CKvMasterClock::Instance().Now();
    client.GetSession().RequestTime();
    ASSERT_TRUE(WaitFor([&] { return client.GetSession().GetTimeEstimate(remote, local, roundTripMs); }));
    const std::uint64_t after = CKvMasterClock::Instance().Now();
    // Both ends share this process's clocks: the answer was stamped within the exchange, and the estimate adds
    // half the round trip to it.
    EXPECT_GE(remote, before);
    EXPECT_LE(remote, after + (after - before));
    EXPECT_GE(roundTripMs, 0.0);
    EXPECT_LT(roundTripMs, double(after - before) / 1e6 + 1);
    EXPECT_FALSE(client.GetSession().GetTimeEstimate(remote, local, roundTripMs));  // each answer is read once

    // An answer to another request leaves the estimate alone.
    ASSERT_TRUE(WaitFor([&] { return server.IsConnected(); }));
    CKvParameterSet stale;
    (void)stale.SetText("ID", "99", CKvString());
    (void)stale.SetText("Time", "5", CKvString());
    server.Send(CKvCommandMessage("RemoteConnection.RemoteTime", stale));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(client.GetSession().GetTimeEstimate(remote, local, roundTripMs));
}

TEST(RemoteClientServer, ReconfiguringKeepsTheListenerUnlessPortOrInterfaceChange) {
    CKvRemoteServer server;
    const int port = StartLoopbackServer(server);
    server.Reconfigure(0, true, 0, "Tintara", 0);
    EXPECT_EQ(server.GetListeningPort(), port);
    EXPECT_EQ(server.GetDiscoveryPort(), 0);
    // Discovery opens without restarting the listener.
    CKvUdpSocket probe(0);
    const int discoveryBase = probe.GetPort();
    probe.Close();
    server.Reconfigure(0, true, kCapabilityPlayback, "Tintara", discoveryBase);
    EXPECT_EQ(server.GetListeningPort(), port);
    EXPECT_GE(server.GetDiscoveryPort(), discoveryBase);
    EXPECT_LT(server.GetDiscoveryPort(), discoveryBase + kDiscoveryPortCount);
    server.Stop();
    EXPECT_EQ(server.GetListeningPort(), 0);
}

TEST(RemoteClientServer, TheMainProgramsSettingsChooseWhetherAndWhereToListen) {
    int freePort;
    {
        CKvTcpListener probe(0, true, -1);
        freePort = probe.GetPort();
    }
    const struct {
        const char* mode;  // null: missing
        std::string port;
        bool listens;
        std::uint32_t storedMode;
        std::int32_t storedPort;
    } cases[] = {
        {"0", "", false, 0, 8800},
        {nullptr, "0", false, 1, 0},
        {nullptr, "-5", false, 1, -5},
        {"1", std::to_string(freePort), true, 1, freePort},
    };
    for (const auto& [mode, port, listens, storedMode, storedPort] : cases) {
        CKvString text;
        CKvSettings settings(&text, "values", false);
        if (mode) settings.Set("RemotingInterface.ListeningMode", mode);
        if (!port.empty()) settings.Set("RemotingInterface.Port", CKvString(port.c_str()));
        CKvRemoteServer server;
        EXPECT_EQ(StartRemoteServerFromSettings(server, settings), listens) << port;
        EXPECT_EQ(settings.GetUInt("RemotingInterface.ListeningMode", 99), storedMode);
        EXPECT_EQ(settings.GetInt("RemotingInterface.Port", 99), storedPort);
        if (!listens) continue;
        EXPECT_TRUE(WaitFor([&] { return server.GetListeningPort() == freePort; }));
        RawPeer peer(freePort);
        EXPECT_TRUE(peer.ReadMessage("KVX.Alive"));
    }
}
