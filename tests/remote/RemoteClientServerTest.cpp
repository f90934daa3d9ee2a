#include <gtest/gtest.h>

#include <random>

#include "RemoteTestSupport.h"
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
