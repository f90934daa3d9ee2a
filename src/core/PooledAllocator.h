#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "core/MemoryManager.h"

/// A standard allocator over the memory manager's pool of large blocks, for the working pictures that a render
/// makes and drops every frame: a block given back is kept and handed out again, so a frame of the same size
/// costs neither a fresh mapping nor its page faults. Meant for large arrays; small ones waste a block's
/// overhead.
template <typename T>
class CKvPooledAllocator {
public:
    using value_type = T;

    CKvPooledAllocator() = default;
    template <typename U>
    CKvPooledAllocator(const CKvPooledAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = CKvMemoryManager::Instance().Reallocate(nullptr, count * sizeof(T), false);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, std::size_t) noexcept {
        (void)CKvMemoryManager::Instance().Reallocate(pointer, 0, false);
    }

    template <typename U>
    friend bool operator==(const CKvPooledAllocator&, const CKvPooledAllocator<U>&) noexcept {
        return true;
    }
};

/// The pooled allocator that leaves new elements uninitialised, for arrays whose every element is written before
/// it is read: zeroing a large picture first costs as much as filling it.
template <class T>
struct KvDefaultInitAllocator : CKvPooledAllocator<T> {
    template <class U>
    struct rebind {
        using other = KvDefaultInitAllocator<U>;
    };
    using CKvPooledAllocator<T>::CKvPooledAllocator;
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
