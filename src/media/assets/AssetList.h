#pragma once

#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"
#include "media/assets/Asset.h"

class CKvXMLReader;

/// The assets of a composition file, by path: written once as the "assets" element so that the timelines read
/// after it find their sources there without scanning folders or reading headers again.
class CKvAssetList {
public:
    /// Adds the asset unless one of its path is present (paths compare exactly). True when it was added.
    bool Add(CKvRef<CKvAsset> asset);
    [[nodiscard]] CKvAsset* Find(const CKvString& path) const;
    [[nodiscard]] CKvRef<CKvAsset> FindRef(const CKvString& path) const;
    [[nodiscard]] std::size_t GetCount() const { return m_assets.size(); }
    [[nodiscard]] CKvAsset* GetAt(std::size_t index) const { return m_assets[index].Get(); }

    /// The reader stands on the "assets" start tag; the "asset" children whose path is not present yet are added.
    /// On return it stands on the end tag.
    void ReadXml(CKvXMLReader& reader);
    /// Appends the "assets" element at `indent`, one "asset" element per asset in the order they were added.
    void WriteXml(CKvString& out, int indent) const;

private:
    std::vector<CKvRef<CKvAsset>> m_assets;
};
