#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "core/StringMap.h"
#include "core/settings/Property.h"

class CKvError;
class CKvTimeCode;
class CKvXMLReader;
class IKvSettings;

/// The named values that travel with frames, assets, timelines, clips and render jobs ("Src.FileName",
/// "Asset.R3D.ISO", time codes, whatever a loader or the user attaches). Names ignore case. The set owns its
/// properties; every operation takes the set's lock, so loader threads may fill a set while others read it.
/// Values leave the set only as copies.
class CKvMetadata {
public:
    CKvMetadata();
    /// A copy of every property of the other set, taken under its lock.
    CKvMetadata(const CKvMetadata& other);
    CKvMetadata& operator=(const CKvMetadata& other);
    virtual ~CKvMetadata();

    /// Takes the property, replacing one of the same name.
    void Add(std::unique_ptr<CKvProperty> property);
    /// Adds a text property.
    void Add(const CKvString& name, const CKvString& value, bool weak = false);
    void Remove(const CKvString& name);
    void Clear();
    /// Removes every property whose value text is empty.
    void RemoveEmpty();

    /// A copy of the property of that name, or null.
    [[nodiscard]] std::unique_ptr<CKvProperty> Find(const CKvString& name) const;
    [[nodiscard]] bool Contains(const CKvString& name) const;
    /// The value text; empty when the name is absent.
    [[nodiscard]] CKvString GetString(const CKvString& name) const;
    /// The value as a decimal number; 0 when absent or no whole number.
    [[nodiscard]] std::int32_t GetInt(const CKvString& name) const;
    [[nodiscard]] std::uint32_t GetUInt(const CKvString& name) const;
    /// The value as a time code; the zero time code without a frame rate when absent or no time code.
    [[nodiscard]] CKvTimeCode GetTimeCode(const CKvString& name) const;
    [[nodiscard]] std::uint32_t GetCount() const;
    /// Calls the function for every property, in map order, with the set locked: the function must not call
    /// back into this set.
    void ForEach(const std::function<void(const CKvProperty&)>& function) const;

    /// Marks as weak (a default that a later value may replace) every property whose name starts with the
    /// prefix, without regard to case; every property for an empty prefix.
    void SetWeak(const CKvString& prefix);

    /// Copies the other set's properties that win by rank: a name that is absent here always takes the other
    /// value; a weak value yields to a strong one, or to any value with force; a strong value yields only to a
    /// strong value with force. With a prefix, only names inside it are taken, or with `excludePrefix` only names
    /// outside it. Merging a set into itself changes nothing.
    void Merge(const CKvMetadata& other, bool force, const CKvString& prefix = CKvString(), bool excludePrefix = false);
    /// The same rule, for the names that both sets hold.
    void UpdateCommon(const CKvMetadata& other, bool force);

    /// The CRC-32 register over the names and value texts of the properties whose names start with the prefix
    /// (without regard to case), in map order; all bits set when none does. A consumer compares it to notice
    /// changed settings (the frame loader watches "Asset.R3D.").
    [[nodiscard]] std::uint32_t GetChecksum(const CKvString& prefix) const;

    /// Appends the set as "property" elements with their "name", "value" and (for weak ones) "weak" lines,
    /// the elements indented by `indent` blanks and their lines two more.
    void WriteXml(CKvString& out, std::uint32_t indent) const;

private:
    using Copies = std::vector<std::unique_ptr<CKvProperty>>;

    // With m_mutex held.
    void AddLocked(std::unique_ptr<CKvProperty> property);
    void MergeLocked(Copies incoming, bool force);
    [[nodiscard]] Copies CopyProperties() const;

    mutable std::mutex m_mutex;
    struct Guarded {  // by m_mutex
        // Keyed by each property's own name; the order (by the hash of the upper-cased name) shows in files.
        CKvOwningStringMap<CKvProperty> properties{128, EKvKeyCase::Insensitive};
        mutable std::uint32_t checksum = 0;
        mutable bool checksumValid = false;
        mutable CKvString checksumPrefix;
    } m_guarded;
};

/// Reads a property list, the reader standing on its start tag, and leaves the reader on its end tag. A
/// property without a name or value is dropped. Null, and the report in `error`, on an unknown tag or a syntax
/// error.
[[nodiscard]] std::unique_ptr<CKvMetadata> ReadMetadata(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

/// Adds to the metadata every setting under the source prefix (a "." added when missing), named by the
/// destination prefix and the key after the source prefix, with value, default and weak flag. True when at
/// least one was added.
bool ExportSection(const IKvSettings& settings, CKvMetadata& destination, const CKvString& sourcePrefix,
                   const CKvString& destinationPrefix);
/// Stores in the settings every property whose name starts with the source prefix (without regard to case),
/// under the destination prefix followed by the rest of its name.
void ImportMetadata(IKvSettings& settings, const CKvMetadata& source, const CKvString& destinationPrefix,
                    const CKvString& sourcePrefix);
