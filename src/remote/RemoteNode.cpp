#include "remote/RemoteNode.h"

namespace {

std::atomic<IKvCommandSink*> s_applicationSink{nullptr};

}  // namespace

void SetApplicationCommandSink(IKvCommandSink* sink) {
    s_applicationSink.store(sink, std::memory_order_release);
}

IKvCommandSink* GetApplicationCommandSink() {
    return s_applicationSink.load(std::memory_order_acquire);
}

bool IsSessionMessage(const CKvCommandMessage& message) {
    return message.GetName().StartsWith("RemoteConnection.", false);
}

CKvRemoteNode::CKvRemoteNode(const char* threadName, bool server, CKvCommandQueue* queue)
    : CKvThread(threadName), m_server(server), m_queue(queue) {}

ERemoteStatus CKvRemoteNode::GetStatusCode() {
    std::lock_guard lock(m_statusMutex);
    return m_statusCode;
}

CKvString CKvRemoteNode::GetStatusText() {
    std::lock_guard lock(m_statusMutex);
    return m_statusText;
}

void CKvRemoteNode::SetStatus(const CKvString& text, ERemoteStatus code) {
    std::lock_guard lock(m_statusMutex);
    m_statusText = text;
    m_statusCode = code;
}

void CKvRemoteNode::SetStatusText(const CKvString& text) {
    std::lock_guard lock(m_statusMutex);
    m_statusText = text;
}

void CKvRemoteNode::Deliver(std::unique_ptr<CKvCommandMessage> message) {
    if (m_queue) {
        m_queue->Post(std::move(message), 0);
    } else if (IKvCommandSink* sink = GetApplicationCommandSink()) {
        sink->PostCommand(std::move(message));
    }
}
