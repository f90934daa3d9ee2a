#pragma once

#include "core/Mutex.h"
#include "core/StringMap.h"
#include "core/settings/SettingsInterface.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class IKvSettingsObjectFactory;

/// The settings store proper: every key and its property in memory, made persistent as an XML file or as XML text
/// in the owner's string, guarded by one re-entrant mutex. Keys compare without regard to case and keep the
/// spelling with which they were first stored. Besides properties it holds attached objects (gradings, masks) that
/// are written as XML sub-trees of the same file and created on reading by factories registered per element name.
///
/// Typed reads and writes, `Load` and `Save` take the lock. The enumeration and object operations do not: a caller
/// that enumerates while other threads write must keep them out itself.
class CKvSettings : public IKvSettings {
public:
    /// A store over an XML file; nothing is read until `Load`.
    CKvSettings(const CKvString& filePath, const CKvString& rootElement, bool writeEmpty);
    /// A store over XML text in the owner's string, which must outlive the store or be cleared with `SetTextBuffer`.
    CKvSettings(CKvString* textBuffer, const CKvString& rootElement, bool writeEmpty);
    ~CKvSettings() override;
    CKvSettings(const CKvSettings&) = delete;
    CKvSettings& operator=(const CKvSettings&) = delete;

    [[nodiscard]] const CKvString& GetFilePath() const { return m_filePath; }
    [[nodiscard]] const CKvString& GetRootElement() const { return m_rootElement; }
    /// While a text buffer is set, `Load` parses it and `Save` replaces it, and the file is not touched.
    void SetTextBuffer(CKvString* textBuffer) { m_textBuffer = textBuffer; }

    /// The factory (not owned) builds the objects of elements with this name; a second registration replaces the
    /// first. Takes no lock: register before the first `Load`.
    bool RegisterObjectFactory(const CKvString& elementName, IKvSettingsObjectFactory* factory);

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

    /// Replaces the properties with those of the file or text; attached objects read are added, earlier ones stay.
    /// False when the source cannot be read (the store unchanged) or breaks the grammar (the properties read before
    /// the breach kept).
    bool Load() override;
    /// Writes the file by replacing it whole: a failure at any step leaves the old file and gives false. A store over
    /// a text buffer replaces the buffer's content.
    bool Save(bool sorted) override;

    std::uint32_t GetCount() const override;
    const CKvProperty* FindProperty(const CKvString& key) const override;
    CKvProperty* FindProperty(const CKvString& key) override;
    const CKvProperty* GetPropertyAt(std::uint32_t index) const override;
    CKvProperty* GetPropertyAt(std::uint32_t index) override;
    std::unique_ptr<CKvProperty> DetachPropertyAt(std::uint32_t index) override;
    void Clear() override;
    const CKvString* GetPropertyName(std::uint32_t index) const override;
    const IKvSettingsObject* FindObject(const CKvString& key) const override;
    IKvSettingsObject* FindObject(const CKvString& key) override;
    bool SetObject(const CKvString& key, CKvSettingsObjectPtr object) override;
    CKvSettingsObjectPtr DetachObject(const CKvString& key) override;

protected:
    /// Called under the lock after a `Set` stored a value, and after a get-or-initialise read stored its default
    /// (`initialised`). The observable store reports both.
    virtual void OnStored(const CKvString& key, CKvProperty& property, bool initialised) {}

    /// Guards the maps and the persistent form; re-entrant for the thread that holds it.
    mutable CKvMutex m_mutex;

private:
    class CFileParser;
    struct KeyNode;

    // Stores a new property or overwrites the value of the existing one, then reports it.
    template <class Writer>
    void Store(const CKvString& key, Writer&& write);
    // Reads the key's property with `read`, or gives the fallback.
    template <class T, class Reader>
    T ReadProperty(const CKvString& key, T fallback, Reader&& read) const;
    // The get-or-initialise rule: `parse` reads a present value, `write` stores the default.
    template <class T, class Parser, class Writer>
    T GetOrInit(const CKvString& key, T fallback, Parser&& parse, Writer&& write);

    [[nodiscard]] std::unique_ptr<KeyNode> BuildKeyTree() const;
    [[nodiscard]] bool ReadSource(std::string& text) const;
    // Puts the object under the key, giving back the reference of the one it replaces.
    void PutObject(const CKvString& key, CKvSettingsObjectPtr object);

    CKvString m_filePath;
    CKvString* m_textBuffer = nullptr;  // the owner's; while set it replaces the file
    const CKvString m_rootElement;
    const bool m_writeEmpty;

    CKvOwningStringMap<CKvProperty> m_properties;
    CKvStringMap<IKvSettingsObject> m_objects;           // the store holds one reference of each
    CKvStringMap<IKvSettingsObjectFactory> m_factories;  // not owned
};
