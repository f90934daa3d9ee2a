#include "media/assets/AssetList.h"

#include <algorithm>

#include "core/XMLReader.h"

bool CKvAssetList::Add(CKvRef<CKvAsset> asset) {
    if (!asset || Find(asset->GetPath())) return false;
    m_assets.push_back(std::move(asset));
    return true;
}

CKvAsset* CKvAssetList::Find(const CKvString& path) const {
    return FindRef(path).Get();
}

CKvRef<CKvAsset> CKvAssetList::FindRef(const CKvString& path) const {
    const auto found = std::find_if(m_assets.begin(), m_assets.end(),
                                    [&](const CKvRef<CKvAsset>& asset) { return asset->GetPath() == path; });
    return found == m_assets.end() ? CKvRef<CKvAsset>() : *found;
}

void CKvAssetList::ReadXml(CKvXMLReader& reader) {
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        if (!reader.GetTagName().EqualsNoCase("asset")) {
            if (!reader.SkipElement()) return;
            continue;
        }
        (void)Add(CKvAsset::ReadXml(reader));
    }
}

void CKvAssetList::WriteXml(CKvString& out, int indent) const {
    const CKvString blanks(std::string(static_cast<std::size_t>(std::max(indent, 0)), ' '));
    out += blanks + "<assets>\n";
    for (const CKvRef<CKvAsset>& asset : m_assets) asset->WriteXml(out, indent + 2);
    out += blanks + "</assets>\n";
}
