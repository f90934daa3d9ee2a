#pragma once

#include <cstdint>

#include "core/RunTimeTypeInfo.h"
#include "core/SharedObject.h"

/// Base of reference-counted payloads and shared engine objects: a shared object that knows its own class.
/// Created with `MakeRef`, held through `CKvRef`.
class CKvSharedResource : public CKvRunTimeTypeInfo, public CKvSharedObject {
public:
    CKvSharedResource() noexcept { AddTypeId<CKvSharedResource>(); }

    /// This holder's share of the memory the object holds: its bytes divided by the reference count. The base
    /// holds nothing of its own.
    [[nodiscard]] virtual std::uint64_t GetMemoryUse() const { return 0; }

protected:
    ~CKvSharedResource() override = default;
};
