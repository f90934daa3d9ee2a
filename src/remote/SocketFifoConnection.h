#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/ByteFifo.h"
#include "core/Error.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "core/Thread.h"
#include "remote/Socket.h"
#include "remote/SocketConnection.h"

class CKvSocketFifoConnection;

/// What a socket FIFO connection reports to: every slot is called on the FIFO connection's thread.
class CKvConnection {
public:
    virtual ~CKvConnection() = default;
    /// Called before each receive loop. A connector returns once it has given the FIFO connection a stream or a
    /// stop was asked for.
    virtual void OnConnect(CKvSocketFifoConnection& connection) {}
    /// Bytes arrived in this pass; they are in the FIFO.
    virtual void OnData(CKvSocketFifoConnection& connection) {}
    /// A pass of about 10 ms brought nothing.
    virtual void OnIdle(CKvSocketFifoConnection& connection) {}
    /// The stream ended or the connection was stopped; the stream is deleted after this call.
    virtual void OnDisconnect(CKvSocketFifoConnection& connection) {}
    virtual void OnError(CKvSocketFifoConnection& connection, const CKvError& error) {}
    /// True for the connectors, which belong to their FIFO connection.
    [[nodiscard]] virtual bool IsOwnedByConnection() const { return false; }
};

/// A thread "SocketFiFoConnection" that reads everything that arrives on a TCP stream into a byte FIFO and tells
/// its handler. Made with a stream, it serves that stream until it ends; made without one, its handler (a
/// connector) establishes a stream, and a new one each time the last has ended, until the thread is stopped.
class CKvSocketFifoConnection : public CKvThread {
public:
    static constexpr std::uint32_t kReceiveBufferSize = 16384;

    /// Starts the thread at once. `handler` is borrowed and may be null.
    CKvSocketFifoConnection(std::unique_ptr<CKvSocketConnection> stream, CKvConnection* handler);
    /// The same with a handler that this connection owns (a connector). Without `reconnect`, the connection
    /// serves the first stream that the connector establishes and no other.
    CKvSocketFifoConnection(std::unique_ptr<CKvSocketConnection> stream, std::unique_ptr<CKvConnection> handler,
                            bool reconnect = true);
    /// Stops the thread and waits for it, then deletes the stream and an owned handler.
    ~CKvSocketFifoConnection() override;

    /// A stream exists, it is open, and the receive loop runs.
    [[nodiscard]] bool IsConnected();
    /// Replaces the stream (the previous one is deleted). Called by connectors on this connection's thread.
    void SetConnection(std::unique_ptr<CKvSocketConnection> stream);
    /// The peer's address; empty without a stream.
    [[nodiscard]] CKvString PeerHost();
    /// Queues the bytes on the stream; without a stream nothing happens.
    void Send(const void* data, std::uint32_t length);
    /// Writes what is queued, ends the sending direction and waits until the peer has closed its side too, which
    /// a peer does only after reading everything sent: so true means the peer has read every byte. Waits at most
    /// `timeoutMs` in all.
    [[nodiscard]] bool FinishSending(int timeoutMs);
    /// Stops the thread and waits for it.
    void Stop();

    /// The received bytes; take `CKvByteFifo::Lock` around reading them.
    [[nodiscard]] CKvByteFifo& GetFifo() { return m_fifo; }

protected:
    void Run() override;
    virtual void ReceiveLoop();

private:
    /// Waits while a stream-serving connection has nothing left to do, until a stop is asked for.
    void IdleUntilStopped();

    CKvByteFifo m_fifo;
    std::unique_ptr<CKvConnection> m_ownedHandler;
    CKvConnection* const m_handler;
    const bool m_servesOneStream;

    std::mutex m_streamMutex;  // guards m_stream; held only for short calls on the stream, never over a handler
    std::unique_ptr<CKvSocketConnection> m_stream;

    std::atomic<bool> m_receiving{false};
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;  // the receive loop ended, or a stop was asked for
    bool m_stopping = false;                 // by m_stateMutex
    bool m_endedInOrder = false;             // by m_stateMutex: the last stream ended with the peer's close

    std::unique_ptr<std::uint8_t[]> m_buffer;
};

/// Establishes a client stream: tries to connect until it succeeds or its connection is stopped, and passes every
/// event on to its listener.
class CKvClientConnector : public CKvConnection {
public:
    CKvClientConnector(const CKvString& host, int port, bool noDelay, CKvConnection* listener);

    void OnConnect(CKvSocketFifoConnection& connection) override;
    void OnData(CKvSocketFifoConnection& connection) override;
    void OnIdle(CKvSocketFifoConnection& connection) override;
    void OnDisconnect(CKvSocketFifoConnection& connection) override;
    [[nodiscard]] bool IsOwnedByConnection() const override { return true; }

private:
    CKvString m_host;
    const int m_port;
    const bool m_noDelay;
    CKvConnection* const m_listener;  // borrowed
};

/// Waits for one peer on a listening socket and hands its stream to the connection; after that stream has ended
/// it waits for the next.
class CKvServerConnector : public CKvConnection {
public:
    /// Listens at once; throws CKvError when it cannot. `listener` is borrowed.
    CKvServerConnector(int port, bool loopbackOnly, bool noDelay, CKvConnection* listener);

    void OnConnect(CKvSocketFifoConnection& connection) override;
    void OnData(CKvSocketFifoConnection& connection) override;
    void OnIdle(CKvSocketFifoConnection& connection) override;
    void OnDisconnect(CKvSocketFifoConnection& connection) override;
    [[nodiscard]] bool IsOwnedByConnection() const override { return true; }
    [[nodiscard]] int GetPort() const { return m_socket.GetPort(); }

private:
    CKvTcpListener m_socket;
    const bool m_noDelay;
    CKvConnection* const m_listener;
};

/// A FIFO connection that connects to `port` of `host`, and with `reconnect` again each time the stream has
/// ended; events go to `listener`.
[[nodiscard]] std::unique_ptr<CKvSocketFifoConnection> CreateClientFifoConnection(const CKvString& host, int port,
                                                                                  bool noDelay, CKvConnection* listener,
                                                                                  bool reconnect = true);
/// A FIFO connection that takes one peer at a time on `port`; throws CKvError when the port cannot be listened on.
[[nodiscard]] std::unique_ptr<CKvSocketFifoConnection> CreateServerFifoConnection(int port, bool loopbackOnly,
                                                                                  bool noDelay,
                                                                                  CKvConnection* listener);
