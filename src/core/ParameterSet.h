#pragma once

#include <cstdint>
#include <memory>

#include "core/RunTimeTypeInfo.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "core/StringMap.h"
#include "core/Versioned.h"
#include "core/settings/Property.h"

/// The payload of a parameter set: named values whose names compare without regard to case, in the order of
/// the names' hashes. Shared by the sets that copy one another until one of them changes.
class CKvParameterTable : public CKvSharedResource {
public:
    CKvParameterTable() { AddTypeId<CKvParameterTable>(); }

    /// A deep copy with a reference of its own.
    [[nodiscard]] virtual CKvRef<CKvParameterTable> Clone() const;
    /// (112 + name bytes + value text bytes) per entry, divided by the number of holders, so that a table
    /// shared by n sets is counted once over all of them. A string's bytes are its length and terminator.
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;

    [[nodiscard]] CKvOwningStringMap<CKvProperty>& GetMap() { return m_map; }
    [[nodiscard]] const CKvOwningStringMap<CKvProperty>& GetMap() const { return m_map; }

protected:
    ~CKvParameterTable() override = default;

private:
    CKvOwningStringMap<CKvProperty> m_map{128, EKvKeyCase::Insensitive};
};

/// A set of named values (`CKvProperty`): the parameters of command messages, shader layers, control bindings
/// and render jobs. "Path" and "PATH" name one parameter. Copies share one table until one of them is changed
/// (copy on write); a changing operation first gives its set a table of its own. Positions follow the hash
/// order of the names, not the order of insertion. A set and its table are used by one thread at a time; a
/// table shared between threads is only read.
class CKvParameterSet : public CKvVersioned, public IKvSharedDataHolder, public CKvRunTimeTypeInfo {
public:
    CKvParameterSet();
    /// Shares the source's table; the copy draws a stamp of its own.
    CKvParameterSet(const CKvParameterSet& source);
    CKvParameterSet& operator=(const CKvParameterSet&) = delete;
    ~CKvParameterSet() override = default;

    /// A new set sharing the source's table.
    [[nodiscard]] static std::unique_ptr<CKvParameterSet> ShareConstruct(const CKvParameterSet& source);

    /// Stores a number (replacing a parameter of that name); the default text goes with it. False when the
    /// table cannot take it.
    virtual bool SetNumber(const CKvString& name, double value, const CKvString& defaultText);
    /// Stores a text value (not numeric).
    virtual bool SetText(const CKvString& name, const CKvString& value, const CKvString& defaultText);
    /// The parameter of that name, or null; reading shares.
    [[nodiscard]] virtual const CKvProperty* Find(const CKvString& name) const;
    /// The parameter at that position in hash order, or null past the end; reading shares.
    [[nodiscard]] virtual const CKvProperty* GetAt(std::uint32_t index) const;
    /// The parameter of that name for changing. A missing one is added from `templateSet` when that has it,
    /// starting at the template's default; else null.
    virtual CKvProperty* FindOrAdd(const CKvString& name, const CKvParameterSet* templateSet);
    /// The parameter at that position for changing, or null.
    virtual CKvProperty* GetWritableAt(std::uint32_t index);
    /// Reads the number when the parameter exists, else stores `value` with the default text.
    virtual void GetOrInitNumber(const CKvString& name, double& value, const CKvString& defaultText);
    virtual void GetOrInitText(const CKvString& name, CKvString& text, const CKvString& defaultText);
    /// A new empty payload of this set's kind.
    [[nodiscard]] virtual CKvRef<CKvParameterTable> CreateData() const;

    [[nodiscard]] std::uint32_t GetCount() const { return m_table->GetMap().GetCount(); }
    [[nodiscard]] const CKvParameterTable& GetTable() const { return *m_table; }
    /// Gives this set a table of its own when another set shares it.
    void MakeUnique();

    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return m_table; }
    /// Takes another set's table; false, with nothing changed, for an object that is no parameter table.
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;

    /// The text form: for each parameter in order, the name (blanks as "$$_"), "=", the value in double quotes
    /// (double quotes inside as "$$'") and ";". Empty for an empty set.
    [[nodiscard]] CKvString ToText() const;
    /// Reads the text form; null when it holds no parameter.
    [[nodiscard]] static std::unique_ptr<CKvParameterSet> FromText(const CKvString& text);

private:
    bool Store(std::unique_ptr<CKvProperty> property);

    CKvRef<CKvParameterTable> m_table;  // never null
};
