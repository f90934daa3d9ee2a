#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

/// Base of the reference-counted objects that several holders share: images, buffers, payloads, engine objects.
/// The creator owns the first reference; the object deletes itself when the last holder releases it, on the
/// thread of that release. Reference counts may change on any thread. Hold one through `CKvRef`.
class CKvSharedObject {
public:
    CKvSharedObject() noexcept = default;
    /// A copy is a new object with its own single reference; the count is never copied.
    CKvSharedObject(const CKvSharedObject&) noexcept {}
    CKvSharedObject& operator=(const CKvSharedObject&) noexcept { return *this; }

    void AddRef() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference and deletes the object when it was the last. The caller never touches it afterwards.
    void Release() const noexcept {
        // Acquire-release: this holder's writes happen before the deletion on whichever thread deletes.
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    /// The number of references; only a hint while other threads hold the object too.
    [[nodiscard]] std::int32_t GetRefCount() const noexcept { return m_refCount.load(std::memory_order_acquire); }

protected:
    /// Only `Release` deletes a shared object.
    virtual ~CKvSharedObject() = default;

private:
    mutable std::atomic<std::int32_t> m_refCount{1};
};

/// Adds `n` to `counter` in one atomic step and returns the value before the addition.
inline std::int32_t AtomicAdd(std::atomic<std::int32_t>& counter, std::int32_t n) noexcept {
    return counter.fetch_add(n, std::memory_order_acq_rel);
}

/// The one owning handle of a shared object: holds one reference for as long as it lives. Null is allowed.
/// `MakeRef` creates an object and its handle; `Adopt` takes over a reference that the caller already owns;
/// `Retain` takes a new one on an object that someone else keeps alive.
template <class T>
class CKvRef {
public:
    CKvRef() noexcept = default;
    CKvRef(std::nullptr_t) noexcept {}
    CKvRef(const CKvRef& other) noexcept : m_object(other.m_object) { AddRef(); }
    CKvRef(CKvRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U>
    CKvRef(const CKvRef<U>& other) noexcept : m_object(other.Get()) {
        AddRef();
    }
    template <class U>
    CKvRef(CKvRef<U>&& other) noexcept : m_object(other.Detach()) {}
    ~CKvRef() { Reset(); }

    CKvRef& operator=(CKvRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over a reference that the caller owns (the first reference of a new object, say).
    [[nodiscard]] static CKvRef Adopt(T* object) noexcept {
        CKvRef ref;
        ref.m_object = object;
        return ref;
    }
    /// Takes a new reference on an object that is kept alive by someone else.
    [[nodiscard]] static CKvRef Retain(T* object) noexcept {
        CKvRef ref;
        ref.m_object = object;
        ref.AddRef();
        return ref;
    }

    /// Lets go of the object (null afterwards).
    void Reset() noexcept {
        if (T* object = std::exchange(m_object, nullptr)) object->Release();
    }
    /// Hands this handle's reference to the caller, who must release it; null afterwards.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_object, nullptr); }

    [[nodiscard]] T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    template <class U>
    friend bool operator==(const CKvRef& a, const CKvRef<U>& b) noexcept {
        return a.Get() == b.Get();
    }
    friend bool operator==(const CKvRef& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    void AddRef() const noexcept {
        if (m_object) m_object->AddRef();
    }

    T* m_object = nullptr;
};

/// Creates a shared object and the handle that owns its first reference.
template <class T, class... Args>
[[nodiscard]] CKvRef<T> MakeRef(Args&&... args) {
    return CKvRef<T>::Adopt(new T(std::forward<Args>(args)...));
}
