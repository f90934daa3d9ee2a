#pragma once

#include <memory>
#include <new>

#include "core/List.h"
#include "core/String.h"

/// A list that owns its strings: argument lists, token lists, name lists.
class CKvStringList : public CKvOwningList<CKvString> {
public:
    using CKvOwningList<CKvString>::Append;
    using CKvOwningList<CKvString>::AddHead;

    /// Appends a copy of `text` at the tail; null when the memory cannot be had.
    Position Append(const CKvString& text) noexcept {
        try {
            return Append(std::make_unique<CKvString>(text));
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    /// Puts a copy of `text` at the head; null when the memory cannot be had.
    Position AddHead(const CKvString& text) noexcept {
        try {
            return AddHead(std::make_unique<CKvString>(text));
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
};

/// Two strings that travel together (a name and its value, an old and a new path).
struct CKvStringPair {
    CKvString first;
    CKvString second;
};

/// A list that owns its string pairs.
using CKvStringPairList = CKvOwningList<CKvStringPair>;
