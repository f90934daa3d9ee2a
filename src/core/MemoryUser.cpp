#include "core/MemoryUser.h"

#include "core/MemoryManager.h"

CKvMemoryUser::CKvMemoryUser(int priority) : CKvMemoryUser(CKvMemoryManager::Instance(), priority) {}

CKvMemoryUser::CKvMemoryUser(CKvMemoryManager& manager, int priority) : m_manager(manager), m_priority(priority) {
    m_registered = m_manager.AddUser(this);
}

CKvMemoryUser::CKvMemoryUser(int priority, SKvRegisterLater)
    : m_manager(CKvMemoryManager::Instance()), m_priority(priority) {}

void CKvMemoryUser::Register() {
    if (!m_registered) m_registered = m_manager.AddUser(this);
}

CKvMemoryUser::~CKvMemoryUser() {
    Unregister();
}

void CKvMemoryUser::Unregister() {
    if (!m_registered) return;
    m_manager.RemoveUser(this);
    m_registered = false;
}
