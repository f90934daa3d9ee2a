#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// The containers hold their elements in one of two ways, and the element type says which: `T*` borrows an
// object that someone else keeps alive, `std::unique_ptr<T>` owns it. The exact string map holds plain 64-bit
// values. Readers get the borrowed form either way, and a null (or 0) element means "none".

template <class T>
[[nodiscard]] constexpr T* KvBorrow(T* element) noexcept {
    return element;
}
template <class T>
[[nodiscard]] constexpr T* KvBorrow(const std::unique_ptr<T>& element) noexcept {
    return element.get();
}
[[nodiscard]] constexpr std::uint64_t KvBorrow(std::uint64_t element) noexcept {
    return element;
}

/// What a reader of a container of `Element` gets: `T*`, or the 64-bit value itself.
template <class Element>
using KvBorrowed = decltype(KvBorrow(std::declval<const Element&>()));

/// Whether a container of `Element` deletes what it holds.
template <class Element>
inline constexpr bool kKvOwnsElements = !std::is_same_v<Element, KvBorrowed<Element>>;
