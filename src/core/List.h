#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <utility>

#include "core/ContainerElement.h"

/// A doubly linked list of object pointers over `std::list`. `Element` is `T*` (the list borrows its objects)
/// or `std::unique_ptr<T>` (it owns them); use `CKvList<T>` or `CKvOwningList<T>`. A `Position` names one node
/// and stays valid until that node is removed; a null position lies before the first or past the last node.
///
///     for (auto position = list.GetHeadPosition(); position;) list.GetNext(position)->Update();
///
/// An insertion that cannot get its memory answers a null position and leaves the list as it was. Not
/// thread-safe: owners that share one guard it.
template <class Element>
class CKvPointerList {
    using Nodes = std::list<Element>;

public:
    using Item = std::remove_pointer_t<KvBorrowed<Element>>;

    class Position {
    public:
        Position() noexcept = default;
        explicit operator bool() const noexcept { return m_valid; }
        friend bool operator==(const Position& a, const Position& b) noexcept {
            return a.m_valid == b.m_valid && (!a.m_valid || a.m_node == b.m_node);
        }

    private:
        friend class CKvPointerList;
        explicit Position(typename Nodes::iterator node) noexcept : m_node(node), m_valid(true) {}

        typename Nodes::iterator m_node{};
        bool m_valid = false;
    };

    CKvPointerList() = default;

    [[nodiscard]] std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_nodes.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_nodes.empty(); }

    [[nodiscard]] Position GetHeadPosition() noexcept { return PositionOf(m_nodes.begin()); }
    [[nodiscard]] Position GetTailPosition() noexcept {
        return m_nodes.empty() ? Position{} : Position(std::prev(m_nodes.end()));
    }
    /// The element at `position`, which then moves to the next node (null past the last). `position` must not
    /// be null.
    Item* GetNext(Position& position) const noexcept {
        Item* item = KvBorrow(*position.m_node);
        position = PositionOf(std::next(position.m_node));
        return item;
    }
    /// The element of the node at `position`, which must not be null.
    [[nodiscard]] static Item* GetValue(Position position) noexcept { return KvBorrow(*position.m_node); }
    /// The first or last element; the list must not be empty.
    [[nodiscard]] Item* GetHead() const noexcept { return KvBorrow(m_nodes.front()); }
    [[nodiscard]] Item* GetTail() const noexcept { return KvBorrow(m_nodes.back()); }
    /// The element or node `n` places from the head; null when `n` is not below the count.
    [[nodiscard]] Item* GetAt(std::uint32_t n) const noexcept {
        if (n >= m_nodes.size()) return nullptr;
        return KvBorrow(*std::next(m_nodes.begin(), n));
    }
    [[nodiscard]] Position GetNodeAt(std::uint32_t n) noexcept {
        if (n >= m_nodes.size()) return {};
        return Position(std::next(m_nodes.begin(), n));
    }

    /// A new node at the tail; its position, or null when the memory cannot be had.
    Position Append(Element element) noexcept { return Insert(m_nodes.end(), std::move(element)); }
    /// A new node at the head; its position, or null when the memory cannot be had.
    Position AddHead(Element element) noexcept { return Insert(m_nodes.begin(), std::move(element)); }
    Position PushFront(Element element) noexcept { return AddHead(std::move(element)); }
    /// A new node before `position`; before the head when `position` is null.
    Position InsertBefore(Position position, Element element) noexcept {
        return Insert(position ? position.m_node : m_nodes.begin(), std::move(element));
    }

    /// Unlinks the node at `position` (not null) and gives back its element.
    Element RemoveNode(Position position) noexcept {
        Element element = std::move(*position.m_node);
        m_nodes.erase(position.m_node);
        return element;
    }
    /// Unlinks the first or last node and gives back its element; the list must not be empty.
    Element RemoveHead() noexcept { return RemoveNode(Position(m_nodes.begin())); }
    Element RemoveTail() noexcept { return RemoveNode(Position(std::prev(m_nodes.end()))); }

    /// The first node after `start` (from the head when `start` is null) that holds `item`; null when none.
    [[nodiscard]] Position FindNode(const Item* item, Position start = {}) noexcept {
        for (auto node = start ? std::next(start.m_node) : m_nodes.begin(); node != m_nodes.end(); ++node) {
            if (KvBorrow(*node) == item) return Position(node);
        }
        return {};
    }

    /// Frees every node from the tail to the head; owned elements are deleted in that order, borrowed ones
    /// left alone.
    void RemoveAll() noexcept {
        while (!m_nodes.empty()) m_nodes.pop_back();
    }
    /// Deletes every element of an owning list, from the last to the first.
    void DeleteAll() noexcept requires kKvOwnsElements<Element> { RemoveAll(); }

    // Range-for yields the elements as held (a `T*`, or a `const std::unique_ptr<T>&`).
    [[nodiscard]] auto begin() const noexcept { return m_nodes.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_nodes.end(); }

private:
    Position PositionOf(typename Nodes::iterator node) const noexcept {
        return node == m_nodes.end() ? Position{} : Position(node);
    }
    Position Insert(typename Nodes::iterator before, Element element) noexcept {
        try {
            return Position(m_nodes.insert(before, std::move(element)));
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

    Nodes m_nodes;
};

/// A list that borrows its objects.
template <class T>
using CKvList = CKvPointerList<T*>;
/// A list that owns its objects and deletes them with itself.
template <class T>
using CKvOwningList = CKvPointerList<std::unique_ptr<T>>;
