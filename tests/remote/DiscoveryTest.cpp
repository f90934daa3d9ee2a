#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "core/SystemInfo.h"
#include "platform/Socket.h"
#include "remote/RemoteServerList.h"

namespace {

// A UDP port that was free a moment ago; discovery tries the next eleven as well.
int FreeUdpPort() {
    CKvUdpSocket probe(0);
    return probe.GetPort();
}

std::vector<std::string> TakeEvents(CKvCommandQueue& queue, std::size_t count) {
    std::vector<std::string> events;
    for (const auto& message : TakeCommands(queue, count)) {
        events.push_back(message->GetName().Str() + " " + message->GetParameter().Str());
    }
    return events;
}

struct CountingHandler : IKvDatagramHandler {
    std::atomic<int> offered{0};
    std::atomic<std::uint32_t> lastLength{0}, lastTcpPort{0};
    bool OnDatagram(std::uint8_t* bytes, std::uint32_t length, const CKvString&, std::uint32_t) override {
        lastLength = length;
        lastTcpPort = ReadDiscoveryU32(bytes + 8);
        ++offered;
        return false;
    }
};

}  // namespace

TEST(Discovery, TheServerListFindsServersAndNodesOnLoopbackAndExpiresThem) {
    const int requestBase = FreeUdpPort();
    CKvRemoteServer first;
    const int firstPort = StartLoopbackServer(first, kCapabilityPlayback | kCapabilityRendering, requestBase);
    ASSERT_NE(first.GetDiscoveryPort(), 0);

    CKvCommandQueue events;
    CKvRemoteServerList list(&events, requestBase, FreeUdpPort());
    ASSERT_TRUE(list.Search("127.0.0.1", "Suite"));
    EXPECT_EQ(TakeEvents(events, 1), std::vector<std::string>{"RemoteIntegration.ServerFound " + ComputerName().Str()});
    {
        std::lock_guard lock(list.GetMutex());
        ASSERT_EQ(list.GetAllEntries().size(), 1u);
        const CKvRemoteServerEntry& entry = *list.GetAllEntries()[0];
        // The search named the numeric address; the answer's computer name replaces it.
        EXPECT_STREQ(entry.GetHost().GetText(), ComputerName().GetText());
        EXPECT_STREQ(entry.GetAddress().GetText(), "127.0.0.1");
        ASSERT_EQ(entry.GetNodeCount(), 1u);
        EXPECT_EQ(entry.GetNodeId(0), firstPort);
        EXPECT_EQ(entry.GetGuid(), ProcessNodeGuid());
        EXPECT_EQ(entry.Describe(true).Str(),
                  "Tintara @ " + ComputerName().Str() + " (1 running nodes) (playback, rendering)");
        EXPECT_EQ(list.GetFilteredEntries().size(), 1u);
    }

    // From here on the list asks the entry by its computer name; the test sends only to loopback.
    std::uint32_t address = 0;
    if (!platform::ResolveIPv4(ComputerName().Str(), address) || (address >> 24) != 127) {
        GTEST_SKIP() << "the computer name does not resolve to a loopback address";
    }

    // A second main program on the same machine is a second node of the same entry.
    CKvRemoteServer second;
    const int secondPort = StartLoopbackServer(second, kCapabilityRendering, requestBase);
    ASSERT_TRUE(list.Refresh(false, 0));
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard lock(list.GetMutex());
        return list.GetAllEntries()[0]->GetNodeCount() == 2;
    }));
    {
        std::lock_guard lock(list.GetMutex());
        ASSERT_EQ(list.GetAllEntries().size(), 1u);
        EXPECT_EQ(list.GetAllEntries()[0]->GetNodeId(1), secondPort);
    }
    // Every answer from a known sender is reported: the first node's as found again, the second's as added.
    const auto answered = TakeEvents(events, 2);
    EXPECT_NE(std::find(answered.begin(), answered.end(), "RemoteIntegration.NodeAdded " + ComputerName().Str()),
              answered.end());

    // Both stop answering: their nodes expire once they have missed a whole refresh, and the entry stays.
    first.Stop();
    second.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (events.TakeDue()) {
    }
    ASSERT_TRUE(list.Refresh(false, 1'000'000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(events.TakeDue());
    ASSERT_TRUE(list.Refresh(false, 1'000'000));
    const auto gone = TakeEvents(events, 2);
    EXPECT_EQ(gone, (std::vector<std::string>{"RemoteIntegration.NodeDisconnected " + ComputerName().Str(),
                                              "RemoteIntegration.ServerDisconnected " + ComputerName().Str()}));
    std::lock_guard lock(list.GetMutex());
    ASSERT_EQ(list.GetAllEntries().size(), 1u);
    EXPECT_EQ(list.GetAllEntries()[0]->GetNodeCount(), 0u);
}

TEST(Discovery, OnlyEightByteRequestsAreAnsweredButHandlersSeeEveryDatagram) {
    CountingHandler handler;
    CKvRemoteServer server;
    server.AddDatagramHandler(&handler);
    const int tcpPort = StartLoopbackServer(server, kCapabilityPlayback, FreeUdpPort());
    CKvUdpSocket answers(0);
    CKvUdpSocket asker("127.0.0.1", server.GetDiscoveryPort());

    std::vector<std::uint8_t> nine = BuildDiscoveryRequest(EDiscoveryType::FullRequest, answers.GetPort());
    nine.push_back(0);
    ASSERT_TRUE(asker.Send(nine.data(), 9, ""));
    EXPECT_TRUE(WaitFor([&] { return handler.offered.load() == 1; }));
    EXPECT_EQ(handler.lastLength.load(), 9u);
    EXPECT_EQ(handler.lastTcpPort.load(), std::uint32_t(tcpPort));
    std::uint8_t buffer[1024];
    std::uint32_t length = sizeof buffer;
    EXPECT_FALSE(answers.Receive(buffer, length, nullptr, 200));

    const struct {
        EDiscoveryType request;
        std::uint8_t answerType;
        std::uint32_t answerLength;  // 0: no answer
    } cases[] = {{EDiscoveryType::PresenceRequest, 3, 12},
                 {EDiscoveryType::RenderingPresenceRequest, 17, 12},
                 {EDiscoveryType::FullRequest, 1, std::uint32_t(34 + ComputerName().GetLength() + 7)},
                 {EDiscoveryType(5), 0, 0}};
    for (const auto& [request, answerType, answerLength] : cases) {
        const std::vector<std::uint8_t> bytes = BuildDiscoveryRequest(request, answers.GetPort());
        ASSERT_TRUE(asker.Send(bytes.data(), 8, ""));
        length = sizeof buffer;
        const bool answered = answers.Receive(buffer, length, nullptr, answerLength ? 2000 : 200);
        EXPECT_EQ(answered, answerLength != 0) << int(request);
        if (!answered) continue;
        EXPECT_EQ(length, answerLength);
        EXPECT_EQ(buffer[3], answerType);
        EXPECT_EQ(ReadDiscoveryU32(buffer + 4), std::uint32_t(server.GetDiscoveryPort()));
        EXPECT_EQ(ReadDiscoveryU32(buffer + 8), std::uint32_t(tcpPort));
    }
    server.Stop();
    server.RemoveDatagramHandler(&handler);
}

TEST(Discovery, AnAnswerWithTwoLongestNamesIsTooLongToSend) {
    CKvDiscoveryIdentity identity;
    identity.computerName = CKvString::Repeat('c', 300);  // cut to 255
    identity.serverName = CKvString::Repeat('s', 255);
    const std::vector<std::uint8_t> request = BuildDiscoveryRequest(EDiscoveryType::FullRequest, 1);
    const std::vector<std::uint8_t> answer = BuildDiscoveryAnswer(request.data(), 8, identity);
    EXPECT_EQ(answer.size(), 544u);
    CKvUdpSocket socket("127.0.0.1", 9);
    EXPECT_FALSE(socket.Send(answer.data(), std::uint32_t(answer.size()), ""));

    // Name lengths that point past the datagram read only what is there.
    std::vector<std::uint8_t> cut(answer.begin(), answer.begin() + 40);
    CKvString computer, server;
    ReadDiscoveryNames(cut.data(), std::uint32_t(cut.size()), computer, server);
    EXPECT_EQ(computer.GetLength(), 7);
    EXPECT_TRUE(server.IsEmpty());
}

TEST(Discovery, EntriesDescribeTheirCapabilities) {
    CKvCommandQueue events;
    CKvRemoteServerList list(&events, FreeUdpPort(), FreeUdpPort());
    ASSERT_TRUE(list.Search("127.0.0.2", "Far"));  // nobody answers there
    CKvRemoteServerEntry* entry = list.FindServer("127.0.0.2");
    ASSERT_TRUE(entry);
    EXPECT_STREQ(entry->Describe(false).GetText(), "Far @ 127.0.0.2");
    EXPECT_STREQ(entry->Describe(true).GetText(), "Far @ 127.0.0.2 (unknown capabilities)");
    list.RemoveServer("127.0.0.2");
    EXPECT_FALSE(list.FindServer("127.0.0.2"));
}
