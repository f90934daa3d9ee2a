#include "core/Metadata.h"

#include <algorithm>

#include "core/Crc32.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"

namespace {

// Names ignore case, and every name starts with the empty prefix.
bool HasPrefix(const CKvString& name, const CKvString& prefix) {
    return prefix.IsEmpty() || name.StartsWith(prefix, false);
}

// The rank of a value for merging: absent -1, weak 0, strong 1; an incoming value gains 1 under force.
int Rank(const CKvProperty* property) {
    return property ? (property->IsWeak() ? 0 : 1) : -1;
}

}  // namespace

CKvMetadata::CKvMetadata() = default;

CKvMetadata::CKvMetadata(const CKvMetadata& other) {
    for (auto& property : other.CopyProperties()) AddLocked(std::move(property));
}

CKvMetadata& CKvMetadata::operator=(const CKvMetadata& other) {
    if (this == &other) return *this;
    Copies copies = other.CopyProperties();
    std::lock_guard lock(m_mutex);
    m_guarded.properties.RemoveAll();
    for (auto& property : copies) AddLocked(std::move(property));
    return *this;
}

CKvMetadata::~CKvMetadata() = default;

CKvMetadata::Copies CKvMetadata::CopyProperties() const {
    std::lock_guard lock(m_mutex);
    Copies copies;
    copies.reserve(m_guarded.properties.GetCount());
    for (const auto& entry : m_guarded.properties) copies.push_back(entry.value->Clone());
    return copies;
}

void CKvMetadata::AddLocked(std::unique_ptr<CKvProperty> property) {
    m_guarded.checksumValid = false;
    // The key takes the new property's spelling: key and name are one text.
    const CKvString name = property->GetName();
    m_guarded.properties.Set(name, nullptr);
    m_guarded.properties.Set(name, std::move(property));
}

void CKvMetadata::Add(std::unique_ptr<CKvProperty> property) {
    if (!property) return;
    std::lock_guard lock(m_mutex);
    AddLocked(std::move(property));
}

void CKvMetadata::Add(const CKvString& name, const CKvString& value, bool weak) {
    auto property = std::make_unique<CKvProperty>(name, value);
    property->SetWeak(weak);
    Add(std::move(property));
}

void CKvMetadata::Remove(const CKvString& name) {
    std::lock_guard lock(m_mutex);
    m_guarded.properties.Set(name, nullptr);
    m_guarded.checksumValid = false;
}

void CKvMetadata::Clear() {
    std::lock_guard lock(m_mutex);
    m_guarded.properties.RemoveAll();
    m_guarded.checksumValid = false;
}

void CKvMetadata::RemoveEmpty() {
    std::lock_guard lock(m_mutex);
    std::vector<CKvString> empty;
    for (const auto& entry : m_guarded.properties)
        if (entry.value->GetString().IsEmpty()) empty.push_back(entry.key);
    for (const CKvString& name : empty) m_guarded.properties.Set(name, nullptr);
    m_guarded.checksumValid = false;
}

std::unique_ptr<CKvProperty> CKvMetadata::Find(const CKvString& name) const {
    std::lock_guard lock(m_mutex);
    const CKvProperty* property = m_guarded.properties.Find(name);
    return property ? property->Clone() : nullptr;
}

bool CKvMetadata::Contains(const CKvString& name) const {
    std::lock_guard lock(m_mutex);
    return m_guarded.properties.Contains(name);
}

CKvString CKvMetadata::GetString(const CKvString& name) const {
    std::lock_guard lock(m_mutex);
    const CKvProperty* property = m_guarded.properties.Find(name);
    return property ? property->GetString() : CKvString();
}

std::int32_t CKvMetadata::GetInt(const CKvString& name) const {
    std::lock_guard lock(m_mutex);
    const CKvProperty* property = m_guarded.properties.Find(name);
    return property ? property->GetInt(0) : 0;
}

std::uint32_t CKvMetadata::GetUInt(const CKvString& name) const {
    std::lock_guard lock(m_mutex);
    const CKvProperty* property = m_guarded.properties.Find(name);
    return property ? property->GetUInt(0) : 0;
}

CKvTimeCode CKvMetadata::GetTimeCode(const CKvString& name) const {
    const CKvTimeCode zero(0, 0, 0, 0, 0.0, false, false);
    std::lock_guard lock(m_mutex);
    const CKvProperty* property = m_guarded.properties.Find(name);
    return property ? property->GetTimeCode(zero) : zero;
}

std::uint32_t CKvMetadata::GetCount() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.properties.GetCount();
}

void CKvMetadata::ForEach(const std::function<void(const CKvProperty&)>& function) const {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_guarded.properties) function(*entry.value);
}

void CKvMetadata::SetWeak(const CKvString& prefix) {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_guarded.properties)
        if (HasPrefix(entry.key, prefix)) entry.value->SetWeak(true);
}

void CKvMetadata::MergeLocked(Copies incoming, bool force) {
    for (auto& property : incoming) {
        const int rank = Rank(property.get()) + (force ? 1 : 0);
        if (rank > Rank(m_guarded.properties.Find(property->GetName()))) AddLocked(std::move(property));
    }
}

// The other set is copied under its own lock before this one is locked: two threads merging two sets in
// opposite directions never wait for each other, and a set may merge itself.
void CKvMetadata::Merge(const CKvMetadata& other, bool force, const CKvString& prefix, bool excludePrefix) {
    Copies incoming = other.CopyProperties();
    if (!prefix.IsEmpty())
        std::erase_if(incoming,
                      [&](const auto& property) { return HasPrefix(property->GetName(), prefix) == excludePrefix; });
    std::lock_guard lock(m_mutex);
    MergeLocked(std::move(incoming), force);
}

void CKvMetadata::UpdateCommon(const CKvMetadata& other, bool force) {
    Copies incoming = other.CopyProperties();
    std::lock_guard lock(m_mutex);
    std::erase_if(incoming, [&](const auto& property) { return !m_guarded.properties.Contains(property->GetName()); });
    MergeLocked(std::move(incoming), force);
}

std::uint32_t CKvMetadata::GetChecksum(const CKvString& prefix) const {
    std::lock_guard lock(m_mutex);
    if (m_guarded.checksumValid && m_guarded.checksumPrefix == prefix) return m_guarded.checksum;
    CKvCrc32 crc;
    for (const auto& entry : m_guarded.properties) {
        if (!HasPrefix(entry.key, prefix)) continue;
        const CKvString& value = entry.value->GetString();
        crc.Update(entry.key.GetText(), static_cast<std::uint32_t>(entry.key.GetLength()));
        crc.Update(value.GetText(), static_cast<std::uint32_t>(value.GetLength()));
    }
    m_guarded.checksum = crc.GetValue();
    m_guarded.checksumPrefix = prefix;
    m_guarded.checksumValid = true;
    return m_guarded.checksum;
}
