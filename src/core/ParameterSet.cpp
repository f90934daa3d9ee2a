#include "core/ParameterSet.h"

CKvRef<CKvParameterTable> CKvParameterTable::Clone() const {
    auto copy = MakeRef<CKvParameterTable>();
    for (const auto& entry : m_map) copy->m_map.Set(entry.key, entry.value->Clone());
    return copy;
}

std::uint64_t CKvParameterTable::GetMemoryUse() const {
    std::uint64_t bytes = 0;
    for (const auto& entry : m_map) {
        bytes += 112 + static_cast<std::uint64_t>(entry.value->GetName().GetLength()) + 1 +
                 static_cast<std::uint64_t>(entry.value->GetString().GetLength()) + 1;
    }
    const std::int32_t holders = GetRefCount();
    return holders > 0 ? bytes / static_cast<std::uint64_t>(holders) : bytes;
}

CKvParameterSet::CKvParameterSet() : m_table(MakeRef<CKvParameterTable>()) {
    AddTypeId<CKvParameterSet>();
}

CKvParameterSet::CKvParameterSet(const CKvParameterSet& source)
    : CKvVersioned(source), IKvSharedDataHolder(source), CKvRunTimeTypeInfo(source), m_table(source.m_table) {}

std::unique_ptr<CKvParameterSet> CKvParameterSet::ShareConstruct(const CKvParameterSet& source) {
    return std::make_unique<CKvParameterSet>(source);
}

void CKvParameterSet::MakeUnique() {
    // A count of 1 cannot rise behind our back: only holders of the table can add references.
    if (m_table->GetRefCount() >= 2) m_table = m_table->Clone();
}

bool CKvParameterSet::Store(std::unique_ptr<CKvProperty> property) {
    const CKvString name = property->GetName();
    return m_table->GetMap().Set(name, std::move(property));
}

namespace {

/// The default text of a parameter, and its number when the text reads as one.
void SetDefault(CKvProperty& property, const CKvString& defaultText) {
    double number = 0;
    if (defaultText.ToDouble(number)) property.SetDefaultDouble(number);
    property.SetDefaultString(defaultText);
}

}  // namespace

bool CKvParameterSet::SetNumber(const CKvString& name, double value, const CKvString& defaultText) {
    MakeUnique();
    auto property = std::make_unique<CKvProperty>(name, value);
    SetDefault(*property, defaultText);
    return Store(std::move(property));
}

bool CKvParameterSet::SetText(const CKvString& name, const CKvString& value, const CKvString& defaultText) {
    MakeUnique();
    auto property = std::make_unique<CKvProperty>(name, value);
    SetDefault(*property, defaultText);
    return Store(std::move(property));
}

const CKvProperty* CKvParameterSet::Find(const CKvString& name) const {
    return m_table->GetMap().Find(name);
}

const CKvProperty* CKvParameterSet::GetAt(std::uint32_t index) const {
    const auto& map = m_table->GetMap();
    return index < map.GetCount() ? map.GetEntry(index).value.get() : nullptr;
}

CKvProperty* CKvParameterSet::FindOrAdd(const CKvString& name, const CKvParameterSet* templateSet) {
    MakeUnique();
    if (CKvProperty* found = m_table->GetMap().Find(name)) return found;
    const CKvProperty* model = templateSet ? templateSet->Find(name) : nullptr;
    if (!model) return nullptr;
    auto property = std::make_unique<CKvProperty>(name, *model);
    property->SetString(model->GetDefaultString());  // an added parameter starts at its default
    CKvProperty* added = property.get();
    return Store(std::move(property)) ? added : nullptr;
}

CKvProperty* CKvParameterSet::GetWritableAt(std::uint32_t index) {
    MakeUnique();
    return const_cast<CKvProperty*>(GetAt(index));
}

void CKvParameterSet::GetOrInitNumber(const CKvString& name, double& value, const CKvString& defaultText) {
    if (const CKvProperty* property = Find(name)) {
        value = property->GetDouble(0);
    } else {
        SetNumber(name, value, defaultText);
    }
}

void CKvParameterSet::GetOrInitText(const CKvString& name, CKvString& text, const CKvString& defaultText) {
    if (const CKvProperty* property = Find(name)) {
        text = property->GetString();
    } else {
        SetText(name, text, defaultText);
    }
}

CKvRef<CKvParameterTable> CKvParameterSet::CreateData() const {
    return MakeRef<CKvParameterTable>();
}

bool CKvParameterSet::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvParameterTable>()) return false;
    m_table = CKvRef<CKvParameterTable>::Retain(static_cast<CKvParameterTable*>(payload.Get()));
    return true;
}

CKvString CKvParameterSet::ToText() const {
    CKvString text;
    for (const auto& entry : m_table->GetMap()) {
        CKvString name = entry.value->GetName();
        name.Replace(CKvString(" "), CKvString("$$_"));
        CKvString value = entry.value->GetString();
        value.Replace(CKvString("\""), CKvString("$$'"));
        text += name + "=\"" + value + "\";";
    }
    return text;
}

std::unique_ptr<CKvParameterSet> CKvParameterSet::FromText(const CKvString& text) {
    auto set = std::make_unique<CKvParameterSet>();
    const CKvString blanks("\n\t \r");
    CKvString rest = text;
    CKvString piece;
    while (rest.NextToken(CKvString(";"), piece, true)) {
        if (piece.FindChar('=') < 0) continue;
        piece.Trim(blanks);
        // The name ends at the first "=" outside double quotes.
        int equals = -1;
        bool quoted = false;
        for (int i = 0; i < piece.GetLength() && equals < 0; ++i) {
            if (piece.GetAt(i) == '"') quoted = !quoted;
            if (piece.GetAt(i) == '=' && !quoted) equals = i;
        }
        if (equals < 0) continue;
        CKvString name = piece.Left(equals);
        CKvString value = piece.Mid(equals + 1);
        name.Trim(blanks);
        name.Replace(CKvString("$$_"), CKvString(" "));
        value.Trim(CKvString("\""));
        value.Replace(CKvString("$$'"), CKvString("\""));
        set->SetText(name, value, CKvString());
    }
    if (set->GetCount() == 0) return nullptr;
    return set;
}
