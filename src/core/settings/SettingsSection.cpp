#include "core/settings/SettingsSection.h"

#include <utility>

CKvSettingsSection::CKvSettingsSection(IKvSettings& target, const CKvString& section)
    : m_target(target), m_prefix(section + ".") {
    AddTypeId<CKvSettingsSection>();
}

std::uint32_t CKvSettingsSection::GetUInt(const CKvString& key, std::uint32_t fallback) const {
    return m_target.GetUInt(Key(key), fallback);
}
std::int32_t CKvSettingsSection::GetInt(const CKvString& key, std::int32_t fallback) const {
    return m_target.GetInt(Key(key), fallback);
}
std::uint8_t CKvSettingsSection::GetByte(const CKvString& key, std::uint8_t fallback) const {
    return m_target.GetByte(Key(key), fallback);
}
double CKvSettingsSection::GetDouble(const CKvString& key, double fallback) const {
    return m_target.GetDouble(Key(key), fallback);
}
bool CKvSettingsSection::GetBool(const CKvString& key, bool fallback) const {
    return m_target.GetBool(Key(key), fallback);
}
std::uint64_t CKvSettingsSection::GetUInt64(const CKvString& key, std::uint64_t fallback) const {
    return m_target.GetUInt64(Key(key), fallback);
}
std::uint32_t CKvSettingsSection::GetColor(const CKvString& key, std::uint32_t fallback) const {
    return m_target.GetColor(Key(key), fallback);
}
CKvString CKvSettingsSection::GetString(const CKvString& key, const CKvString& fallback) const {
    return m_target.GetString(Key(key), fallback);
}
CKvPoint CKvSettingsSection::GetPoint(const CKvString& key, CKvPoint fallback) const {
    return m_target.GetPoint(Key(key), fallback);
}
CKvRect CKvSettingsSection::GetRect(const CKvString& key, const CKvRect& fallback) const {
    return m_target.GetRect(Key(key), fallback);
}
CKvTimeCode CKvSettingsSection::GetTimeCode(const CKvString& key, const CKvTimeCode& fallback) const {
    return m_target.GetTimeCode(Key(key), fallback);
}

std::uint32_t CKvSettingsSection::GetOrInitUInt(const CKvString& key, std::uint32_t fallback) {
    return m_target.GetOrInitUInt(Key(key), fallback);
}
std::int32_t CKvSettingsSection::GetOrInitInt(const CKvString& key, std::int32_t fallback) {
    return m_target.GetOrInitInt(Key(key), fallback);
}
std::uint8_t CKvSettingsSection::GetOrInitByte(const CKvString& key, std::uint8_t fallback) {
    return m_target.GetOrInitByte(Key(key), fallback);
}
double CKvSettingsSection::GetOrInitDouble(const CKvString& key, double fallback) {
    return m_target.GetOrInitDouble(Key(key), fallback);
}
bool CKvSettingsSection::GetOrInitBool(const CKvString& key, bool fallback) {
    return m_target.GetOrInitBool(Key(key), fallback);
}
std::uint64_t CKvSettingsSection::GetOrInitUInt64(const CKvString& key, std::uint64_t fallback) {
    return m_target.GetOrInitUInt64(Key(key), fallback);
}
std::uint32_t CKvSettingsSection::GetOrInitColor(const CKvString& key, std::uint32_t fallback) {
    return m_target.GetOrInitColor(Key(key), fallback);
}
CKvString CKvSettingsSection::GetOrInitString(const CKvString& key, const CKvString& fallback) {
    return m_target.GetOrInitString(Key(key), fallback);
}
CKvPoint CKvSettingsSection::GetOrInitPoint(const CKvString& key, CKvPoint fallback) {
    return m_target.GetOrInitPoint(Key(key), fallback);
}
CKvRect CKvSettingsSection::GetOrInitRect(const CKvString& key, const CKvRect& fallback) {
    return m_target.GetOrInitRect(Key(key), fallback);
}
CKvTimeCode CKvSettingsSection::GetOrInitTimeCode(const CKvString& key, const CKvTimeCode& fallback) {
    return m_target.GetOrInitTimeCode(Key(key), fallback);
}

std::uint32_t CKvSettingsSection::GetBinarySize(const CKvString& key) const {
    return m_target.GetBinarySize(Key(key));
}
bool CKvSettingsSection::GetBinary(const CKvString& key, std::uint8_t* buffer, std::uint32_t size,
                                   std::uint8_t fill) const {
    return m_target.GetBinary(Key(key), buffer, size, fill);
}

void CKvSettingsSection::Set(const CKvString& key, const CKvTimeCode& value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, const CKvRect& value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, CKvPoint value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, const CKvProperty& value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, const CKvString& value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, std::uint64_t value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, bool value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, double value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, std::uint8_t value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, std::int32_t value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, std::uint32_t value) {
    m_target.Set(Key(key), value);
}
void CKvSettingsSection::Set(const CKvString& key, const std::uint8_t* bytes, std::uint32_t size) {
    m_target.Set(Key(key), bytes, size);
}
void CKvSettingsSection::SetColor(const CKvString& key, std::uint32_t color) {
    m_target.SetColor(Key(key), color);
}

bool CKvSettingsSection::Load() {
    return m_target.Load();
}
bool CKvSettingsSection::Save(bool) {
    return m_target.Save(false);
}

const CKvProperty* CKvSettingsSection::FindProperty(const CKvString& key) const {
    return m_target.FindProperty(Key(key));
}
CKvProperty* CKvSettingsSection::FindProperty(const CKvString& key) {
    return m_target.FindProperty(Key(key));
}
void CKvSettingsSection::Clear() {
    m_target.RemoveSection(m_prefix);
}
const IKvSettingsObject* CKvSettingsSection::FindObject(const CKvString& key) const {
    return m_target.FindObject(Key(key));
}
IKvSettingsObject* CKvSettingsSection::FindObject(const CKvString& key) {
    return m_target.FindObject(Key(key));
}
bool CKvSettingsSection::SetObject(const CKvString& key, CKvSettingsObjectPtr object) {
    return m_target.SetObject(Key(key), std::move(object));
}
CKvSettingsObjectPtr CKvSettingsSection::DetachObject(const CKvString& key) {
    return m_target.DetachObject(Key(key));
}
