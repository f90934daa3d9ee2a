#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "core/MasterClock.h"
#include "remote/RemoteConnectionFrame.h"

// The session seen from a peer written by hand: frames as bytes on a loopback stream to a real server, and the
// commands that reach the server's queue.

namespace {

struct ServerFixture : testing::Test {
    CKvCommandQueue queue;
    CKvRemoteServer server{&queue};
    int port = StartLoopbackServer(server);
};

std::vector<std::string> Names(const std::vector<std::unique_ptr<CKvCommandMessage>>& messages) {
    std::vector<std::string> names;
    for (const auto& message : messages) names.push_back(message->GetName().Str());
    return names;
}

}  // namespace

using RemoteSession = ServerFixture;

TEST_F(RemoteSession, GreetsAnnouncesItselfAndDeliversFramesSplitMergedAndAfterGarbage) {
    RawPeer peer(port);
    ASSERT_TRUE(peer.IsConnected());
    const auto id = peer.ReadMessage("RemoteConnection.ConnectorID");
    ASSERT_TRUE(id);
    EXPECT_FALSE(id->GetParameter().IsEmpty());
    EXPECT_TRUE(peer.ReadMessage("KVX.Alive"));

    const std::string first = MakeFrame(MessageText("Playback.GotoFrame", "120"));
    peer.Send("\x01\x02garbage\xFF\xFE");  // skipped up to the next marker
    peer.Send(first.substr(0, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    peer.Send(first.substr(5));
    peer.Send(MakeFrame(MessageText("Playback.Forward")) + MakeFrame(MessageText("Playback.Stop")));

    const auto commands = TakeCommands(queue, 3);
    EXPECT_EQ(Names(commands), (std::vector<std::string>{"Playback.GotoFrame", "Playback.Forward", "Playback.Stop"}));
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_STREQ(commands[0]->GetParameter().GetText(), "120");
}

TEST_F(RemoteSession, CorruptFrameIsDroppedAndTheNextOneStillArrives) {
    RawPeer peer(port);
    std::string corrupt = MakeFrame(MessageText("Playback.Forward"));
    corrupt[14] ^= 0x20;
    peer.Send(corrupt + MakeFrame(MessageText("Playback.Stop")));
    const auto commands = TakeCommands(queue, 1);
    EXPECT_EQ(Names(commands), std::vector<std::string>{"Playback.Stop"});
}

TEST_F(RemoteSession, NoSystemCommandReachesTheApplicationInAnySpelling) {
    RawPeer peer(port);
    for (const char* name : {"System.Launch", "system.launch", "SYSTEM.Launch", " System.Launch", "System .Launch"}) {
        peer.Send(MakeFrame(MessageText(name, "/bin/sh -c id")));
    }
    peer.Send(MakeFrame("|System.Launch|/bin/sh|0|0|0|24|0|####|0"));
    peer.Send(MakeFrame(MessageText("Playback.Stop")));
    const auto commands = TakeCommands(queue, 1);
    EXPECT_EQ(Names(commands), std::vector<std::string>{"Playback.Stop"});
    EXPECT_FALSE(queue.TakeDue());
}

TEST_F(RemoteSession, AStreamThatOpensWithAnHttpRequestIsClosedUnread) {
    // What a web page's form post to the local port looks like, with a frame in its body.
    RawPeer peer(port);
    peer.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1:8800\r\nContent-Type: text/plain\r\n\r\n" +
              MakeFrame(MessageText("Playback.Forward")));
    EXPECT_TRUE(peer.WaitClosed(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(queue.TakeDue());
}

TEST_F(RemoteSession, LengthsPastTheCeilingDropThePeer) {
    for (const std::uint32_t length : {kMaxRemoteFramePayload + 1, 0xFFFFFFF5u, 0xFFFFFFFFu}) {
        RawPeer peer(port);
        std::string header = "\xFF\xFE\xFD\x01";
        for (int i = 0; i < 4; ++i) header += char(length >> (8 * i));
        peer.Send(header + "\0\0\0\0" + std::string(64, 'x'));
        EXPECT_TRUE(peer.WaitClosed(2000)) << length;
    }
    // A payload at the ceiling is still taken whole.
    RawPeer peer(port);
    const std::string text = MessageText("Playback.Note", std::string(kMaxRemoteFramePayload - 60, 'n').c_str());
    ASSERT_LE(text.size(), kMaxRemoteFramePayload);
    peer.Send(MakeFrame(text));
    const auto commands = TakeCommands(queue, 1, 20000);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->GetParameter().GetLength(), int(kMaxRemoteFramePayload - 60));
}

TEST_F(RemoteSession, AnswersATimeRequestWithItsNumberAndTheMasterClock) {
    RawPeer peer(port);
    const std::uint64_t before = CKvMasterClock::Instance().Now();
    peer.Send(MakeFrame(MessageText("RemoteConnection.RequestTime", "7")));
    const auto answer = peer.ReadMessage("RemoteConnection.RemoteTime");
    ASSERT_TRUE(answer);
    const CKvParameterSet* parameters = answer->GetParameterSet();
    ASSERT_TRUE(parameters);
    ASSERT_TRUE(parameters->Find("ID") && parameters->Find("Time"));
    EXPECT_STREQ(parameters->Find("ID")->GetString().GetText(), "7");
    std::uint64_t time = 0;
    ASSERT_TRUE(parameters->Find("Time")->GetString().ToUInt64(time));
    EXPECT_GT(time, before);
    EXPECT_LT(time, CKvMasterClock::Instance().Now());
}

TEST_F(RemoteSession, CommandsSentJustBeforeThePeerClosesAreAllDelivered) {
    constexpr int kCount = 500;
    {
        RawPeer peer(port);
        std::string burst;
        for (int i = 0; i < kCount; ++i) burst += MakeFrame(MessageText("Test.Step", std::to_string(i).c_str()));
        peer.Send(burst);
        peer.ShutdownSending();
        EXPECT_TRUE(peer.WaitClosed(5000));
    }
    const auto commands = TakeCommands(queue, kCount);
    ASSERT_EQ(commands.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(commands[i]->GetParameter().AsInt(), i);
}

TEST_F(RemoteSession, ASecondStreamFromTheSameHostIsANewPeer) {
    RawPeer first(port);
    RawPeer second(port);
    EXPECT_TRUE(WaitFor([&] { return server.GetPeerCount() == 2; }));
    first.Abort();
    EXPECT_TRUE(WaitFor([&] { return server.GetPeerCount() == 1; }));
    second.Send(MakeFrame(MessageText("Playback.Stop")));
    EXPECT_EQ(TakeCommands(queue, 1).size(), 1u);
}
