#pragma once

#include <array>
#include <cstdint>

/// Root of the system's own type identification: each object carries the type ids of its classes, from the
/// root to the most derived. A class takes its id from one process-wide counter the first time it asks for it,
/// and each constructor level appends its class's id with `AddTypeId<Class>()`. Ids are only valid within one
/// run; they are never stored.
///
///     CKvHeapBuffer::CKvHeapBuffer() { AddTypeId<CKvHeapBuffer>(); }
///     if (resource.IsKindOf<CKvHeapBuffer>()) ...
class CKvRunTimeTypeInfo {
public:
    /// The deepest class chain an object may have, root included.
    static constexpr int kMaxDepth = 8;

    CKvRunTimeTypeInfo() noexcept { AddTypeId<CKvRunTimeTypeInfo>(); }
    /// A copy carries the ids of its source, so that the default copy constructors of derived classes work.
    CKvRunTimeTypeInfo(const CKvRunTimeTypeInfo&) noexcept = default;
    CKvRunTimeTypeInfo& operator=(const CKvRunTimeTypeInfo&) noexcept { return *this; }
    virtual ~CKvRunTimeTypeInfo() = default;

    /// Whether the object is of the class with this id or derives from it.
    [[nodiscard]] bool IsKindOf(std::uint32_t typeId) const noexcept;
    template <class T>
    [[nodiscard]] bool IsKindOf() const noexcept {
        return IsKindOf(TypeIdOf<T>());
    }

    /// The id of class `T`, taken on the first call.
    template <class T>
    [[nodiscard]] static std::uint32_t TypeIdOf() noexcept {
        static const std::uint32_t id = NextTypeId();
        return id;
    }

protected:
    /// Appends the id of the constructor's own class; an id already present is not added twice.
    template <class T>
    void AddTypeId() noexcept {
        AddTypeId(TypeIdOf<T>());
    }
    void AddTypeId(std::uint32_t typeId) noexcept;

private:
    [[nodiscard]] static std::uint32_t NextTypeId() noexcept;

    std::array<std::uint32_t, kMaxDepth> m_typeIds{};
    int m_count = 0;
};
