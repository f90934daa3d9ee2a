#pragma once

#include "core/Point.h"
#include "core/Rect.h"
#include "core/RunTimeTypeInfo.h"
#include "core/String.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsObject.h"

#include <cstdint>
#include <memory>

/// The typed key-value store through which every part of the system reads and writes its settings. Keys are dotted
/// paths ("Playback.BaseFps") compared without regard to case. Every read passes its own default, so a missing or
/// damaged setting never stops a caller: a read gives the default when the key is absent or its text does not parse
/// by the type's rule (the text forms of `CKvProperty`). Nothing here throws.
///
/// The order of the virtual operations is part of the interface.
class IKvSettings : public CKvRunTimeTypeInfo {
public:
    ~IKvSettings() override = default;

    // Typed reads.
    [[nodiscard]] virtual std::uint32_t GetUInt(const CKvString& key, std::uint32_t fallback) const = 0;
    [[nodiscard]] virtual std::int32_t GetInt(const CKvString& key, std::int32_t fallback) const = 0;
    [[nodiscard]] virtual std::uint8_t GetByte(const CKvString& key, std::uint8_t fallback) const = 0;
    /// The number itself for a value set as a double.
    [[nodiscard]] virtual double GetDouble(const CKvString& key, double fallback) const = 0;
    [[nodiscard]] virtual bool GetBool(const CKvString& key, bool fallback) const = 0;
    [[nodiscard]] virtual std::uint64_t GetUInt64(const CKvString& key, std::uint64_t fallback) const = 0;
    [[nodiscard]] virtual std::uint32_t GetColor(const CKvString& key, std::uint32_t fallback) const = 0;
    [[nodiscard]] virtual CKvString GetString(const CKvString& key, const CKvString& fallback) const = 0;
    [[nodiscard]] virtual CKvPoint GetPoint(const CKvString& key, CKvPoint fallback) const = 0;
    [[nodiscard]] virtual CKvRect GetRect(const CKvString& key, const CKvRect& fallback) const = 0;
    [[nodiscard]] virtual CKvTimeCode GetTimeCode(const CKvString& key, const CKvTimeCode& fallback) const = 0;

    // Reads that repair the store: an absent key, or one whose text does not parse, is set to the default, which is
    // then the result. `GetOrInitString` never replaces a present value. `GetOrInitDouble` reads the rendered text,
    // so a numeric value comes back with five decimals. `GetOrInitTimeCode` reads a text without a rate at the
    // default's rate, or 24 when it has none.
    virtual std::uint32_t GetOrInitUInt(const CKvString& key, std::uint32_t fallback) = 0;
    virtual std::int32_t GetOrInitInt(const CKvString& key, std::int32_t fallback) = 0;
    virtual std::uint8_t GetOrInitByte(const CKvString& key, std::uint8_t fallback) = 0;
    virtual double GetOrInitDouble(const CKvString& key, double fallback) = 0;
    virtual bool GetOrInitBool(const CKvString& key, bool fallback) = 0;
    virtual std::uint64_t GetOrInitUInt64(const CKvString& key, std::uint64_t fallback) = 0;
    virtual std::uint32_t GetOrInitColor(const CKvString& key, std::uint32_t fallback) = 0;
    virtual CKvString GetOrInitString(const CKvString& key, const CKvString& fallback) = 0;
    virtual CKvPoint GetOrInitPoint(const CKvString& key, CKvPoint fallback) = 0;
    virtual CKvRect GetOrInitRect(const CKvString& key, const CKvRect& fallback) = 0;
    virtual CKvTimeCode GetOrInitTimeCode(const CKvString& key, const CKvTimeCode& fallback) = 0;

    /// Bytes that the key's value decodes to; 0 when absent or not binary text.
    [[nodiscard]] virtual std::uint32_t GetBinarySize(const CKvString& key) const = 0;
    /// Fills the buffer with `fill`, then decodes the key's value into it. True for an absent key (only fill bytes);
    /// false when the value does not decode or does not fit.
    [[nodiscard]] virtual bool GetBinary(const CKvString& key, std::uint8_t* buffer, std::uint32_t size,
                                         std::uint8_t fill) const = 0;

    // Writes: the value in its text form (a double as a number) under the key, created when absent; an existing
    // key keeps its property and spelling. A whole property gives its value to an existing key, and value, default
    // and weak flag to a new one.
    virtual void Set(const CKvString& key, const CKvTimeCode& value) = 0;
    virtual void Set(const CKvString& key, const CKvRect& value) = 0;
    virtual void Set(const CKvString& key, CKvPoint value) = 0;
    virtual void Set(const CKvString& key, const std::uint8_t* bytes, std::uint32_t size) = 0;
    virtual void Set(const CKvString& key, const CKvProperty& value) = 0;
    virtual void Set(const CKvString& key, const char* value);
    virtual void Set(const CKvString& key, const CKvString& value) = 0;
    virtual void Set(const CKvString& key, std::uint64_t value) = 0;
    virtual void Set(const CKvString& key, bool value) = 0;
    virtual void Set(const CKvString& key, double value) = 0;
    virtual void Set(const CKvString& key, std::uint8_t value) = 0;
    virtual void Set(const CKvString& key, std::int32_t value) = 0;
    virtual void Set(const CKvString& key, std::uint32_t value) = 0;
    /// A packed 0xAABBGGRR colour in its "r,g,b[,a]" form.
    virtual void SetColor(const CKvString& key, std::uint32_t color) = 0;

    /// Reads and writes the persistent form; `sorted` writes sibling keys in natural name order. Both report success.
    [[nodiscard]] virtual bool Load() = 0;
    [[nodiscard]] virtual bool Save(bool sorted) = 0;

    // Enumeration and attached objects. Stores that do not enumerate answer 0 and null.
    [[nodiscard]] virtual std::uint32_t GetCount() const { return 0; }
    [[nodiscard]] virtual const CKvProperty* FindProperty(const CKvString& key) const { return nullptr; }
    [[nodiscard]] virtual CKvProperty* FindProperty(const CKvString& key) { return nullptr; }
    /// In the store's own order (by hash of the key); null when the index is not below the count.
    [[nodiscard]] virtual const CKvProperty* GetPropertyAt(std::uint32_t index) const { return nullptr; }
    [[nodiscard]] virtual CKvProperty* GetPropertyAt(std::uint32_t index) { return nullptr; }
    /// Removes the key at the index and hands over its property; null when out of range.
    [[nodiscard]] virtual std::unique_ptr<CKvProperty> DetachPropertyAt(std::uint32_t index) { return nullptr; }
    /// Deletes every property; attached objects stay.
    virtual void Clear() {}
    [[nodiscard]] virtual const CKvString* GetPropertyName(std::uint32_t index) const { return nullptr; }
    [[nodiscard]] virtual const IKvSettingsObject* FindObject(const CKvString& key) const { return nullptr; }
    [[nodiscard]] virtual IKvSettingsObject* FindObject(const CKvString& key) { return nullptr; }
    /// Takes over the reference; replaces an object already there, and a null object removes the key's entry.
    virtual bool SetObject(const CKvString& key, CKvSettingsObjectPtr object) { return false; }
    /// Removes the key's object and hands over its reference; null when absent.
    [[nodiscard]] virtual CKvSettingsObjectPtr DetachObject(const CKvString& key) { return nullptr; }

    /// Deletes every property whose key starts with the prefix (without regard to case).
    void RemoveSection(const CKvString& prefix);
    /// Copies every property under "sourcePrefix." into the destination under destinationPrefix followed by the key
    /// from that final "." on. True when at least one property was copied.
    bool CopySection(IKvSettings& destination, const CKvString& sourcePrefix, const CKvString& destinationPrefix) const;

protected:
    IKvSettings() = default;
};
