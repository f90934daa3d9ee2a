#pragma once

#include <cstdint>

class CKvMemoryManager;

/// A cache that the memory manager may ask to give memory back when its pool reaches the limit. It registers
/// itself on construction and unregisters on destruction.
///
/// The manager calls `GetUsage` and `Release` without holding its own lock, from whichever thread needs room,
/// so a user may take its own locks and free blocks inside them. A user whose `Release` touches members of the
/// derived class calls `Unregister` first in its destructor: after `Unregister` returns, no call is running
/// and none will start. Registration happens in this base's constructor, unless the derived class asks to register
/// once it is whole: a user made while other threads fill the pool (a render's own frame cache) must not be called
/// before its own constructor has run.
class CKvMemoryUser {
public:
    explicit CKvMemoryUser(int priority = 0);
    CKvMemoryUser(CKvMemoryManager& manager, int priority);
    CKvMemoryUser(const CKvMemoryUser&) = delete;
    CKvMemoryUser& operator=(const CKvMemoryUser&) = delete;
    virtual ~CKvMemoryUser();

    /// Bytes that the user holds.
    [[nodiscard]] virtual std::uint64_t GetUsage() = 0;
    /// Frees what it can towards `bytesWanted`, normally by dropping cached frames.
    virtual void Release(std::uint64_t bytesWanted) = 0;

    [[nodiscard]] int GetPriority() const { return m_priority; }
    [[nodiscard]] bool IsRegistered() const { return m_registered; }
    void Unregister();

protected:
    struct SKvRegisterLater {};
    /// Registers nothing yet: the derived constructor calls `Register` as its last step.
    CKvMemoryUser(int priority, SKvRegisterLater);
    void Register();

private:
    CKvMemoryManager& m_manager;
    const int m_priority;  // higher priorities are asked first; the frame cache uses 0
    bool m_registered = false;
};
