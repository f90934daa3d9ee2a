#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "remote/SocketFifoConnection.h"

namespace {

struct CountingHandler : CKvConnection {
    std::atomic<int> connects{0}, disconnects{0}, errors{0}, data{0};
    std::mutex mutex;
    std::string lastError;
    void OnConnect(CKvSocketFifoConnection&) override { ++connects; }
    void OnData(CKvSocketFifoConnection&) override { ++data; }
    void OnDisconnect(CKvSocketFifoConnection&) override { ++disconnects; }
    void OnError(CKvSocketFifoConnection&, const CKvError& error) override {
        std::lock_guard lock(mutex);
        lastError = error.GetMessage().Str();
        ++errors;
    }
};

int UnusedPort() {
    CKvTcpListener probe(0, true, -1);
    return probe.GetPort();
}

}  // namespace

TEST(Socket, DatagramsOfAtMost500BytesAreSent) {
    CKvUdpSocket receiver(0);
    CKvUdpSocket sender("127.0.0.1", receiver.GetPort());
    const std::string bytes(501, 'd');
    EXPECT_FALSE(sender.Send(bytes.data(), 501, ""));
    ASSERT_TRUE(sender.Send(bytes.data(), 500, ""));
    char buffer[1024];
    std::uint32_t length = sizeof buffer;
    CKvString from;
    ASSERT_TRUE(receiver.Receive(buffer, length, &from, 2000));
    EXPECT_EQ(length, 500u);
    EXPECT_STREQ(from.GetText(), "127.0.0.1");
    length = sizeof buffer;
    EXPECT_FALSE(receiver.Receive(buffer, length, nullptr, 20));  // only one came

    // Without a host, every send names its target; an empty or unknown target sends nothing.
    CKvUdpSocket unbound("", receiver.GetPort());
    EXPECT_FALSE(unbound.Send("x", 1, ""));
    EXPECT_TRUE(unbound.Send("x", 1, "127.000.000.001"));
    length = sizeof buffer;
    EXPECT_TRUE(receiver.Receive(buffer, length, nullptr, 2000));
}

TEST(Socket, FailuresThrowTheTranslatedMessageWithTheErrorNumber) {
    CKvTcpListener first(0, true, -1);
    try {
        CKvTcpListener second(first.GetPort(), true, -1);
        FAIL() << "bound twice";
    } catch (const CKvError& error) {
        EXPECT_EQ(error.GetMessage().Str(), "Failed to bind local socket with port number " +
                                                std::to_string(first.GetPort()) +
                                                ", errno=" + std::to_string(EADDRINUSE));
    }
    const int port = UnusedPort();
    try {
        (void)ConnectTcp("127.0.0.1", port, true);
        FAIL() << "connected to nobody";
    } catch (const CKvError& error) {
        EXPECT_EQ(error.GetMessage().Str(),
                  "Unable to connect to 127.0.0.1:" + std::to_string(port) + ", errno=" + std::to_string(ECONNREFUSED));
    }
    EXPECT_THROW((void)ConnectTcp("no-such-host.invalid", 1, true), CKvError);
}

TEST(Socket, AStreamWhosePeerClosesEndsOnceAndDropsLaterBytes) {
    CKvTcpListener listener(0, true, -1);
    CountingHandler handler;
    RawPeer peer(listener.GetPort());
    std::unique_ptr<CKvSocketConnection> stream;
    ASSERT_TRUE(WaitFor([&] { return (stream = listener.Accept(true)) != nullptr; }));
    CKvSocketFifoConnection connection(std::move(stream), &handler);
    EXPECT_TRUE(WaitFor([&] { return connection.IsConnected(); }));
    EXPECT_STREQ(connection.PeerHost().GetText(), "127.0.0.1");

    peer.Send("hello");
    EXPECT_TRUE(WaitFor([&] { return handler.data.load() >= 1; }));
    {
        CKvByteFifo::Lock fifo(connection.GetFifo());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(fifo.GetData()), fifo.GetSize()), "hello");
    }
    peer.Abort();
    EXPECT_TRUE(WaitFor([&] { return handler.disconnects.load() == 1; }));
    EXPECT_FALSE(connection.IsConnected());
    connection.Send("late", 4);  // the stream is gone: nothing is sent, nothing reported
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(handler.connects.load(), 1);
    EXPECT_EQ(handler.disconnects.load(), 1);
}

TEST(Socket, AClientConnectorToARefusingHostReportsAndRetriesUntilStopped) {
    CountingHandler handler;
    const int port = UnusedPort();
    auto connection = CreateClientFifoConnection("127.0.0.1", port, true, &handler);
    EXPECT_TRUE(WaitFor([&] { return handler.errors.load() >= 3; }));
    connection->Stop();
    {
        std::lock_guard lock(handler.mutex);
        EXPECT_NE(handler.lastError.find("Unable to connect to 127.0.0.1:"), std::string::npos) << handler.lastError;
    }
    EXPECT_EQ(handler.connects.load(), 0);
}

TEST(Socket, AServerConnectorServesOnePeerAfterAnother) {
    CountingHandler handler;
    const int port = UnusedPort();
    auto connection = CreateServerFifoConnection(port, true, true, &handler);
    for (int round = 1; round <= 2; ++round) {
        RawPeer peer(port);
        ASSERT_TRUE(peer.IsConnected());
        EXPECT_TRUE(WaitFor([&] { return handler.connects.load() == round; })) << round;
        peer.Send("x");
        EXPECT_TRUE(WaitFor([&] { return handler.data.load() >= round; })) << round;
        peer.Abort();
        EXPECT_TRUE(WaitFor([&] { return handler.disconnects.load() == round; })) << round;
    }
}
