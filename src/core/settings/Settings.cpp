#include "core/settings/Settings.h"

#include <cmath>
#include <optional>
#include <utility>

CKvSettings::CKvSettings(const CKvString& filePath, const CKvString& rootElement, bool writeEmpty)
    : m_filePath(filePath), m_rootElement(rootElement), m_writeEmpty(writeEmpty) {
    m_filePath.NormalizePath();
    AddTypeId<CKvSettings>();
}

CKvSettings::CKvSettings(CKvString* textBuffer, const CKvString& rootElement, bool writeEmpty)
    : m_textBuffer(textBuffer), m_rootElement(rootElement), m_writeEmpty(writeEmpty) {
    AddTypeId<CKvSettings>();
}

CKvSettings::~CKvSettings() {
    for (const auto& entry : m_objects) entry.value->Release();
}

bool CKvSettings::RegisterObjectFactory(const CKvString& elementName, IKvSettingsObjectFactory* factory) {
    return m_factories.Set(elementName, factory);
}

template <class T, class Reader>
T CKvSettings::ReadProperty(const CKvString& key, T fallback, Reader&& read) const {
    CKvMutexLock lock(&m_mutex);
    const CKvProperty* property = m_properties.Find(key);
    return property ? read(*property, fallback) : fallback;
}

template <class Writer>
void CKvSettings::Store(const CKvString& key, Writer&& write) {
    CKvMutexLock lock(&m_mutex);
    CKvProperty* property = m_properties.Find(key);
    if (!property) {
        auto created = std::make_unique<CKvProperty>();
        property = created.get();
        if (!m_properties.Set(key, std::move(created))) return;  // no memory: the value is lost, nobody told
    }
    write(*property);
    OnStored(key, *property, false);
}

template <class T, class Parser, class Writer>
T CKvSettings::GetOrInit(const CKvString& key, T fallback, Parser&& parse, Writer&& write) {
    CKvMutexLock lock(&m_mutex);
    CKvProperty* property = m_properties.Find(key);
    if (property) {
        if (auto value = parse(*property)) return *value;
    } else {
        auto created = std::make_unique<CKvProperty>();
        property = created.get();
        if (!m_properties.Set(key, std::move(created))) return fallback;
    }
    write(*property, fallback);
    OnStored(key, *property, true);
    return fallback;
}

// Typed reads.

std::uint32_t CKvSettings::GetUInt(const CKvString& key, std::uint32_t fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, std::uint32_t d) { return p.GetUInt(d); });
}
std::int32_t CKvSettings::GetInt(const CKvString& key, std::int32_t fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, std::int32_t d) { return p.GetInt(d); });
}
std::uint8_t CKvSettings::GetByte(const CKvString& key, std::uint8_t fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, std::uint8_t d) { return p.GetByte(d); });
}
double CKvSettings::GetDouble(const CKvString& key, double fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, double d) { return p.GetDouble(d); });
}
bool CKvSettings::GetBool(const CKvString& key, bool fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, bool d) { return p.GetBool(d); });
}
std::uint64_t CKvSettings::GetUInt64(const CKvString& key, std::uint64_t fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, std::uint64_t d) { return p.GetUInt64(d); });
}
std::uint32_t CKvSettings::GetColor(const CKvString& key, std::uint32_t fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, std::uint32_t d) { return p.GetColor(d); });
}
CKvString CKvSettings::GetString(const CKvString& key, const CKvString& fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, const CKvString&) { return p.GetString(); });
}
CKvPoint CKvSettings::GetPoint(const CKvString& key, CKvPoint fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, CKvPoint d) { return p.GetPoint(d); });
}
CKvRect CKvSettings::GetRect(const CKvString& key, const CKvRect& fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, const CKvRect& d) { return p.GetRect(d); });
}
CKvTimeCode CKvSettings::GetTimeCode(const CKvString& key, const CKvTimeCode& fallback) const {
    return ReadProperty(key, fallback, [](const CKvProperty& p, const CKvTimeCode& d) { return p.GetTimeCode(d); });
}

std::uint32_t CKvSettings::GetBinarySize(const CKvString& key) const {
    return ReadProperty(key, 0u, [](const CKvProperty& p, std::uint32_t) { return p.GetBinarySize(); });
}

bool CKvSettings::GetBinary(const CKvString& key, std::uint8_t* buffer, std::uint32_t size, std::uint8_t fill) const {
    CKvMutexLock lock(&m_mutex);
    const CKvProperty* property = m_properties.Find(key);
    if (property) return property->GetBinary(buffer, size, fill);
    for (std::uint32_t i = 0; i < size; ++i) buffer[i] = fill;
    return true;
}

// Get-or-initialise reads: parse the present text (as rendered), else store the default with the type's setter.

std::uint32_t CKvSettings::GetOrInitUInt(const CKvString& key, std::uint32_t fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseUInt(); },
        [](CKvProperty& p, std::uint32_t d) { p.SetUInt(d); });
}
std::int32_t CKvSettings::GetOrInitInt(const CKvString& key, std::int32_t fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseInt(); },
        [](CKvProperty& p, std::int32_t d) { p.SetInt(d); });
}
std::uint8_t CKvSettings::GetOrInitByte(const CKvString& key, std::uint8_t fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseByte(); },
        [](CKvProperty& p, std::uint8_t d) { p.SetByte(d); });
}
double CKvSettings::GetOrInitDouble(const CKvString& key, double fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseDouble(); },
        [](CKvProperty& p, double d) { p.SetDouble(d); });
}
bool CKvSettings::GetOrInitBool(const CKvString& key, bool fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseBool(); },
        [](CKvProperty& p, bool d) { p.SetBool(d); });
}
std::uint64_t CKvSettings::GetOrInitUInt64(const CKvString& key, std::uint64_t fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseUInt64(); },
        [](CKvProperty& p, std::uint64_t d) { p.SetUInt64(d); });
}
std::uint32_t CKvSettings::GetOrInitColor(const CKvString& key, std::uint32_t fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseColor(); },
        [](CKvProperty& p, std::uint32_t d) { p.SetColor(d); });
}
CKvString CKvSettings::GetOrInitString(const CKvString& key, const CKvString& fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return std::optional<CKvString>(p.GetString()); },
        [](CKvProperty& p, const CKvString& d) { p.SetString(d); });
}
CKvPoint CKvSettings::GetOrInitPoint(const CKvString& key, CKvPoint fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParsePoint(); },
        [](CKvProperty& p, CKvPoint d) { p.SetPoint(d); });
}
CKvRect CKvSettings::GetOrInitRect(const CKvString& key, const CKvRect& fallback) {
    return GetOrInit(
        key, fallback, [](const CKvProperty& p) { return p.ParseRect(); },
        [](CKvProperty& p, const CKvRect& d) { p.SetRect(d); });
}
CKvTimeCode CKvSettings::GetOrInitTimeCode(const CKvString& key, const CKvTimeCode& fallback) {
    // A text without a rate is read at the default's rate, or at 24 when the default has none.
    const double fps = fallback.HasFps() ? fallback.GetFps() : 24.0;
    return GetOrInit(
        key, fallback, [&](const CKvProperty& p) { return p.ParseTimeCode(fps, fallback.IsDropFrame()); },
        [](CKvProperty& p, const CKvTimeCode& d) { p.SetTimeCode(d); });
}

// Writes.

void CKvSettings::Set(const CKvString& key, const CKvTimeCode& value) {
    Store(key, [&](CKvProperty& p) { p.SetTimeCode(value); });
}
void CKvSettings::Set(const CKvString& key, const CKvRect& value) {
    Store(key, [&](CKvProperty& p) { p.SetRect(value); });
}
void CKvSettings::Set(const CKvString& key, CKvPoint value) {
    Store(key, [&](CKvProperty& p) { p.SetPoint(value); });
}
void CKvSettings::Set(const CKvString& key, const std::uint8_t* bytes, std::uint32_t size) {
    Store(key, [&](CKvProperty& p) { p.SetBinary(bytes, size); });
}
void CKvSettings::Set(const CKvString& key, const CKvString& value) {
    Store(key, [&](CKvProperty& p) { p.SetString(value); });
}
void CKvSettings::Set(const CKvString& key, std::uint64_t value) {
    Store(key, [&](CKvProperty& p) { p.SetUInt64(value); });
}
void CKvSettings::Set(const CKvString& key, bool value) {
    Store(key, [&](CKvProperty& p) { p.SetBool(value); });
}
void CKvSettings::Set(const CKvString& key, double value) {
    Store(key, [&](CKvProperty& p) { p.SetDouble(value); });
}
void CKvSettings::Set(const CKvString& key, std::uint8_t value) {
    Store(key, [&](CKvProperty& p) { p.SetByte(value); });
}
void CKvSettings::Set(const CKvString& key, std::int32_t value) {
    Store(key, [&](CKvProperty& p) { p.SetInt(value); });
}
void CKvSettings::Set(const CKvString& key, std::uint32_t value) {
    Store(key, [&](CKvProperty& p) { p.SetUInt(value); });
}
void CKvSettings::SetColor(const CKvString& key, std::uint32_t color) {
    Store(key, [&](CKvProperty& p) { p.SetColor(color); });
}

void CKvSettings::Set(const CKvString& key, const CKvProperty& value) {
    CKvMutexLock lock(&m_mutex);
    if (CKvProperty* present = m_properties.Find(key)) {
        present->AssignValue(value);
        OnStored(key, *present, false);
        return;
    }
    // A new key takes the value, the default and the weak flag; a store's properties have no name of their own.
    auto created = std::make_unique<CKvProperty>(CKvString(), value);
    CKvProperty* property = created.get();
    if (!m_properties.Set(key, std::move(created))) return;
    OnStored(key, *property, false);
}

// Enumeration and attached objects; no lock, as the interface says.

std::uint32_t CKvSettings::GetCount() const {
    return m_properties.GetCount();
}

const CKvProperty* CKvSettings::FindProperty(const CKvString& key) const {
    return m_properties.Find(key);
}
CKvProperty* CKvSettings::FindProperty(const CKvString& key) {
    return m_properties.Find(key);
}

const CKvProperty* CKvSettings::GetPropertyAt(std::uint32_t index) const {
    return index < m_properties.GetCount() ? m_properties.GetEntry(index).value.get() : nullptr;
}
CKvProperty* CKvSettings::GetPropertyAt(std::uint32_t index) {
    return index < m_properties.GetCount() ? m_properties.GetEntry(index).value.get() : nullptr;
}

const CKvString* CKvSettings::GetPropertyName(std::uint32_t index) const {
    return index < m_properties.GetCount() ? &m_properties.GetEntry(index).key : nullptr;
}

std::unique_ptr<CKvProperty> CKvSettings::DetachPropertyAt(std::uint32_t index) {
    if (index >= m_properties.GetCount()) return nullptr;
    const auto& entry = m_properties.GetEntry(index);
    auto detached = std::make_unique<CKvProperty>(*entry.value);
    m_properties.Set(CKvString(entry.key), nullptr);
    return detached;
}

void CKvSettings::Clear() {
    m_properties.RemoveAll();
}

const IKvSettingsObject* CKvSettings::FindObject(const CKvString& key) const {
    return m_objects.Find(key);
}
IKvSettingsObject* CKvSettings::FindObject(const CKvString& key) {
    return m_objects.Find(key);
}

void CKvSettings::PutObject(const CKvString& key, CKvSettingsObjectPtr object) {
    IKvSettingsObject* previous = m_objects.Find(key);
    if (previous == object.get()) return;  // already holds that reference
    if (m_objects.Set(key, object.get())) object.release();
    if (previous && m_objects.Find(key) != previous) previous->Release();
}

bool CKvSettings::SetObject(const CKvString& key, CKvSettingsObjectPtr object) {
    IKvSettingsObject* const wanted = object.get();
    PutObject(key, std::move(object));
    return m_objects.Find(key) == wanted;
}

CKvSettingsObjectPtr CKvSettings::DetachObject(const CKvString& key) {
    IKvSettingsObject* object = m_objects.Find(key);
    if (!object) return nullptr;
    m_objects.Set(key, nullptr);
    return CKvSettingsObjectPtr(object);
}
