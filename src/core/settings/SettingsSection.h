#pragma once

#include "core/settings/SettingsInterface.h"

/// A view of one section of another store: every key is read and written as "Section.key" in the target, so that a
/// component works with short keys. Not enumerable (count 0); `Clear` removes the section's keys from the target,
/// `Load` and `Save` act on the whole target. The target is not owned and must outlive the view; its lock applies.
class CKvSettingsSection : public IKvSettings {
public:
    CKvSettingsSection(IKvSettings& target, const CKvString& section);

    std::uint32_t GetUInt(const CKvString& key, std::uint32_t fallback) const override;
    std::int32_t GetInt(const CKvString& key, std::int32_t fallback) const override;
    std::uint8_t GetByte(const CKvString& key, std::uint8_t fallback) const override;
    double GetDouble(const CKvString& key, double fallback) const override;
    bool GetBool(const CKvString& key, bool fallback) const override;
    std::uint64_t GetUInt64(const CKvString& key, std::uint64_t fallback) const override;
    std::uint32_t GetColor(const CKvString& key, std::uint32_t fallback) const override;
    CKvString GetString(const CKvString& key, const CKvString& fallback) const override;
    CKvPoint GetPoint(const CKvString& key, CKvPoint fallback) const override;
    CKvRect GetRect(const CKvString& key, const CKvRect& fallback) const override;
    CKvTimeCode GetTimeCode(const CKvString& key, const CKvTimeCode& fallback) const override;

    std::uint32_t GetOrInitUInt(const CKvString& key, std::uint32_t fallback) override;
    std::int32_t GetOrInitInt(const CKvString& key, std::int32_t fallback) override;
    std::uint8_t GetOrInitByte(const CKvString& key, std::uint8_t fallback) override;
    double GetOrInitDouble(const CKvString& key, double fallback) override;
    bool GetOrInitBool(const CKvString& key, bool fallback) override;
    std::uint64_t GetOrInitUInt64(const CKvString& key, std::uint64_t fallback) override;
    std::uint32_t GetOrInitColor(const CKvString& key, std::uint32_t fallback) override;
    CKvString GetOrInitString(const CKvString& key, const CKvString& fallback) override;
    CKvPoint GetOrInitPoint(const CKvString& key, CKvPoint fallback) override;
    CKvRect GetOrInitRect(const CKvString& key, const CKvRect& fallback) override;
    CKvTimeCode GetOrInitTimeCode(const CKvString& key, const CKvTimeCode& fallback) override;

    std::uint32_t GetBinarySize(const CKvString& key) const override;
    bool GetBinary(const CKvString& key, std::uint8_t* buffer, std::uint32_t size, std::uint8_t fill) const override;

    using IKvSettings::Set;
    void Set(const CKvString& key, const CKvTimeCode& value) override;
    void Set(const CKvString& key, const CKvRect& value) override;
    void Set(const CKvString& key, CKvPoint value) override;
    void Set(const CKvString& key, const std::uint8_t* bytes, std::uint32_t size) override;
    void Set(const CKvString& key, const CKvProperty& value) override;
    void Set(const CKvString& key, const CKvString& value) override;
    void Set(const CKvString& key, std::uint64_t value) override;
    void Set(const CKvString& key, bool value) override;
    void Set(const CKvString& key, double value) override;
    void Set(const CKvString& key, std::uint8_t value) override;
    void Set(const CKvString& key, std::int32_t value) override;
    void Set(const CKvString& key, std::uint32_t value) override;
    void SetColor(const CKvString& key, std::uint32_t color) override;

    /// Loads the whole target.
    bool Load() override;
    /// Saves the whole target, always unsorted.
    bool Save(bool sorted) override;

    const CKvProperty* FindProperty(const CKvString& key) const override;
    CKvProperty* FindProperty(const CKvString& key) override;
    /// Deletes the section's keys from the target.
    void Clear() override;
    const IKvSettingsObject* FindObject(const CKvString& key) const override;
    IKvSettingsObject* FindObject(const CKvString& key) override;
    bool SetObject(const CKvString& key, CKvSettingsObjectPtr object) override;
    CKvSettingsObjectPtr DetachObject(const CKvString& key) override;

private:
    [[nodiscard]] CKvString Key(const CKvString& key) const { return m_prefix + key; }

    IKvSettings& m_target;
    const CKvString m_prefix;  // the section name and "."
};
