#pragma once

#include <memory>
#include <new>

#include "core/Array.h"
#include "core/String.h"

/// An array that owns its strings: name lists, token lists, file lists.
class CKvStringArray : public CKvOwningArray<CKvString> {
public:
    using CKvOwningArray<CKvString>::CKvOwningArray;
    using CKvOwningArray<CKvString>::Add;

    /// Appends a copy of `text`; its index, or -1 when the array cannot grow.
    std::int32_t Add(const CKvString& text) noexcept {
        try {
            return Add(std::make_unique<CKvString>(text));
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
};
