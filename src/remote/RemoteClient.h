#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "remote/RemoteNode.h"

/// The remote client: a thread "KVXClient" that contacts one server, waits for its first message, keeps the
/// connection (contacting the server again whenever it is lost) and hands on what the server sends.
class CKvRemoteClient : public CKvRemoteNode {
public:
    /// Starts the thread at once. `queue` is borrowed and may be null; with a `notificationName`, a command of
    /// that name is posted whenever the client starts, connects or loses its server.
    CKvRemoteClient(const CKvString& host, int port, CKvCommandQueue* queue, const CKvString& notificationName);
    /// Stops the thread, which closes the connection.
    ~CKvRemoteClient() override;

    /// Sends while connected; otherwise the message is dropped.
    void Send(const CKvCommandMessage& message) override;
    [[nodiscard]] bool IsConnected() override { return m_connected.load(std::memory_order_acquire); }
    /// Waits at most `timeoutMs` until the client is connected; true when it is.
    [[nodiscard]] bool WaitForConnection(int timeoutMs);

    /// Waits at most `seconds` for a message whose name matches `pattern` (wildcards "*" and "?", alternatives
    /// separated by ";" or ","; case ignored). With `consume` the message itself goes to `out` (or is deleted)
    /// and nothing else sees it; without, `out` gets a copy and the message is handed on as usual. False at once
    /// when another wait is armed, and after the time without such a message.
    [[nodiscard]] bool WaitForMessage(const CKvString& pattern, std::unique_ptr<CKvCommandMessage>* out, bool consume,
                                      double seconds);

    /// Ends the connection for good without losing what was sent: writes every queued frame, closes the
    /// sending side and waits until the server has read it all and closed its side too. At most `timeoutMs`.
    /// True when the server has read every frame; the client does not reconnect afterwards.
    [[nodiscard]] bool Finish(int timeoutMs);

protected:
    void Run() override;

private:
    void SetStatus(const CKvString& text, ERemoteStatus code, bool notify);
    [[nodiscard]] bool Contact();
    [[nodiscard]] bool WaitForAlive();
    /// Hands on the server's messages until its stream has ended.
    void ServeSession();
    /// Offers a message to an armed waiter; true when the waiter consumed it.
    [[nodiscard]] bool OfferToWaiter(std::unique_ptr<CKvCommandMessage>& message);
    void DropConnection();
    void SetConnected(bool connected);

    const CKvString m_host;
    const int m_port;
    const CKvString m_notificationName;

    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_finishing{false};
    std::mutex m_connectedMutex;
    std::condition_variable m_connectedChanged;

    std::mutex m_fifoMutex;  // guards m_fifo, which only the client's thread creates and deletes
    std::unique_ptr<CKvSocketFifoConnection> m_fifo;

    struct Waiter {  // by m_waiterMutex
        bool armed = false;
        bool consume = false;
        bool matched = false;
        CKvString pattern;
        std::unique_ptr<CKvCommandMessage>* out = nullptr;
    };
    std::mutex m_waiterMutex;
    std::condition_variable m_waiterChanged;
    Waiter m_waiter;
};

/// The process-wide client: creating one replaces (and deletes) the previous one.
CKvRemoteClient& CreateGlobalClient(const CKvString& host, int port, CKvCommandQueue* queue,
                                    const CKvString& notificationName);
/// The process-wide client, or null.
[[nodiscard]] CKvRemoteClient* GetGlobalClient();
void DeleteGlobalClient();
