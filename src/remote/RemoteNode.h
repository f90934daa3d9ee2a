#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/CommandMessage.h"
#include "core/CommandQueue.h"
#include "core/String.h"
#include "core/Thread.h"
#include "remote/RemoteConnection.h"

/// Where the commands that remote peers send end up when a node has no command queue of its own: the
/// application registers itself here, and commands arriving while none is registered are dropped.
class IKvCommandSink {
public:
    virtual ~IKvCommandSink() = default;
    /// Takes the message; called from the remote threads.
    virtual void PostCommand(std::unique_ptr<CKvCommandMessage> message) = 0;
};

/// Registers the application's sink (null: none). The sink must outlive every remote node.
void SetApplicationCommandSink(IKvCommandSink* sink);
[[nodiscard]] IKvCommandSink* GetApplicationCommandSink();

/// What a node's status code says.
enum class ERemoteStatus : std::int32_t {
    Starting = 0,  // starting or reinitialising
    Running = 1,   // running (server) or connected (client)
    Failed = 2,
};

/// The base of the remote server and the remote client: a thread ("KVXServer" or "KVXClient") with a status and
/// the command queue that received commands go to.
class CKvRemoteNode : public CKvThread {
public:
    ~CKvRemoteNode() override = default;

    [[nodiscard]] virtual ERemoteStatus GetStatusCode();
    virtual void Send(const CKvCommandMessage& message) = 0;
    [[nodiscard]] virtual CKvString GetStatusText();
    [[nodiscard]] virtual bool IsConnected() = 0;

    [[nodiscard]] bool IsServer() const { return m_server; }
    /// The client's session, for the time exchange; the server's peers have sessions of their own.
    [[nodiscard]] CKvRemoteConnection& GetSession() { return m_session; }

protected:
    CKvRemoteNode(const char* threadName, bool server, CKvCommandQueue* queue);

    /// Sets the text and the code.
    void SetStatus(const CKvString& text, ERemoteStatus code);
    /// Sets the text and keeps the code.
    void SetStatusText(const CKvString& text);
    /// Hands a received command on: to the node's queue, else to the application, else drops it.
    void Deliver(std::unique_ptr<CKvCommandMessage> message);

    CKvRemoteConnection m_session;  // the client's connection; the server's peers have their own

private:
    const bool m_server;
    CKvCommandQueue* const m_queue;  // borrowed; may be null
    std::mutex m_statusMutex;
    CKvString m_statusText;                                // by m_statusMutex
    ERemoteStatus m_statusCode = ERemoteStatus::Starting;  // by m_statusMutex
};

/// Whether a message belongs to the session machinery rather than to the application ("RemoteConnection.*").
[[nodiscard]] bool IsSessionMessage(const CKvCommandMessage& message);
