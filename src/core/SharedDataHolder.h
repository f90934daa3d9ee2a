#pragma once

#include "core/SharedObject.h"
#include "core/SharedResource.h"

/// An object whose contents live in a reference-counted payload that its copies share until one of them
/// changes (copy on write): gradings, masks, image buffers.
class IKvSharedDataHolder {
public:
    IKvSharedDataHolder() = default;
    IKvSharedDataHolder(const IKvSharedDataHolder&) = default;
    IKvSharedDataHolder& operator=(const IKvSharedDataHolder&) = default;
    /// Tells the undo histories that name this object to forget it (core/undo/UndoManager.cpp).
    virtual ~IKvSharedDataHolder();

    /// The current payload, with a reference for the caller.
    [[nodiscard]] virtual CKvRef<CKvSharedResource> GetSharedData() const = 0;
    /// Shares `payload` when it is of this holder's payload class (or derives from it): the holder lets go of
    /// its old payload and keeps the new one. False, and nothing changes, for a payload of another class.
    [[nodiscard]] virtual bool SetSharedData(const CKvRef<CKvSharedResource>& payload) = 0;
};

/// The holder of one payload of class `TPayload`, which derives from `CKvSharedResource`, registers its type id
/// and can be copied. Copies of the holder share the payload; `Write` gives this holder a copy of its own first
/// when anyone else holds the payload too.
template <class TPayload>
class CKvSharedDataHolder : public IKvSharedDataHolder {
public:
    CKvSharedDataHolder() : m_payload(MakeRef<TPayload>()) {}
    explicit CKvSharedDataHolder(CKvRef<TPayload> payload) : m_payload(std::move(payload)) {}

    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_payload; }

    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override {
        if (!payload || !payload->IsKindOf(CKvRunTimeTypeInfo::TypeIdOf<TPayload>())) return false;
        m_payload = CKvRef<TPayload>::Retain(static_cast<TPayload*>(payload.Get()));
        return true;
    }

    /// The payload for reading; shared with other holders.
    [[nodiscard]] const TPayload& Read() const { return *m_payload; }
    /// The payload for changing: copied first when another holder shares it.
    [[nodiscard]] TPayload& Write() {
        // A count of 1 cannot rise behind our back: only holders that have the payload can add references.
        if (m_payload->GetRefCount() > 1) m_payload = MakeRef<TPayload>(*m_payload);
        return *m_payload;
    }

private:
    CKvRef<TPayload> m_payload;
};
