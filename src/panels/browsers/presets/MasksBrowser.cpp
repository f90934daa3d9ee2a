#include "panels/browsers/presets/MasksBrowser.h"

#include <memory>

#include "core/Environment.h"
#include "core/Error.h"
#include "core/FileSystem.h"
#include "core/PathOps.h"
#include "core/XMLReader.h"
#include "grading/Mask.h"
#include "raster/RasterImage.h"

std::uint32_t CKvMasksBrowser::TypeId() {
    return CKvRunTimeTypeInfo::TypeIdOf<CKvMasksBrowser>();
}

std::uint32_t CKvMasksBrowser::ItemTypeId() {
    return CKvRunTimeTypeInfo::TypeIdOf<CKvMaskPreset>();
}

CKvString CKvMasksBrowser::DefaultFolder() {
    return CKvEnvironment::Instance().GetSettingsFolder() + "masks/";
}

CKvMasksBrowser::CKvMasksBrowser(CKvWindowContainer* parent, const CKvRect& rect, IKvPresetBrowserHost* host)
    : CKvPresetBrowser(parent, rect,
                       {.name = CKvString("MaskBrowser"),
                        .pattern = CKvString("*.mask"),
                        .extension = CKvString(".mask"),
                        .defaultFolder = DefaultFolder(),
                        .presetTypeId = ItemTypeId(),
                        .dropLeft = 330},
                       host) {
    AddTypeId<CKvMasksBrowser>();
    (void)CreateFolderPath(DefaultFolder());
}

CKvMasksBrowser::~CKvMasksBrowser() = default;

CKvString CKvMasksBrowser::FormatMaskFile(const CKvMask& mask) {
    CKvString text("<?xml version=\"1.0\" ?>\n<mask>\n");
    mask.WriteXml(text, 0, true);
    text += "</mask>\n";
    return text;
}

CKvRef<CKvMask> CKvMasksBrowser::ParseMaskFile(const CKvString& text) {
    CKvXMLReader reader;
    if (!reader.Open(text, false)) return nullptr;
    try {
        if (reader.NextElement() || reader.IsAtEnd() || !reader.GetTagName().EqualsNoCase("mask")) return nullptr;
        std::unique_ptr<CKvError> error;
        return CKvMask::ReadXml(reader, error);
    } catch (...) {
        return nullptr;  // not well formed
    }
}

void CKvMasksBrowser::AddPreset(const CKvMask& mask, const CKvFrameBuffer* thumbnail, CKvWindow* source,
                                const CKvString& name) {
    m_pending = {&mask, thumbnail};
    InsertNewPreset(name);
    m_pending = {};
    if (source) source->Invalidate();
}

CKvRef<CKvPresetItem> CKvMasksBrowser::CreateItem(const CKvString& name) {
    if (!m_pending.mask) return nullptr;
    const CKvString path = FreePresetPath(name.IsEmpty() ? CKvString("Mask") : name);
    if (IsReadOnly() || !SaveToFile(FormatMaskFile(*m_pending.mask), path, false)) {
        if (IsReadOnly())
            ShowMessage("$$$/MasksBrowser/ErrorWindow/Title/Saving/ReadOnly=Read-Only Folder",
                        "$$$/MasksBrowser/ErrorWindow/Text/Saving/ReadOnly=The mask could not be saved because the "
                        "current folder is read-only.");
        else
            ShowMessage("$$$/MasksBrowser/ErrorWindow/Title/Saving/Error=Error Saving Mask",
                        "$$$/MasksBrowser/ErrorWindow/Text/Saving/CouldNotSave=The mask could not be saved to the "
                        "current folder.");
        return nullptr;
    }
    // A thumbnail that cannot be written leaves the mask without one; the mask itself is kept.
    std::unique_ptr<CKvFrameBuffer> shown;
    const CKvFrameBuffer* thumbnail = m_pending.thumbnail;
    if (!thumbnail && GetHost() && (shown = GetHost()->RenderThumbnail(kPresetThumbWidth, kPresetThumbHeight)))
        thumbnail = shown.get();
    if (thumbnail) (void)WritePresetThumbnail(*thumbnail, PresetThumbnailPath(path));
    return LoadItem(path);
}

CKvRef<CKvPresetItem> CKvMasksBrowser::LoadItem(const CKvString& path) {
    CKvString text;
    if (!LoadFromFile(text, path, false)) return nullptr;
    CKvRef<CKvMask> mask = ParseMaskFile(text);
    if (!mask) return nullptr;
    mask->MakeUnique();
    mask->SetName(PresetBaseName(path));
    CKvRef<CKvMaskPreset> item = MakeRef<CKvMaskPreset>(path, std::move(mask));
    item->SetReadOnly(!IsFileWritable(path));
    item->LoadThumbnail();
    return item;
}

void CKvMasksBrowser::CopyPreset(CKvPresetItem& item, const CKvString& name) {
    const CKvRef<CKvMask> mask = MakeRef<CKvMask>(static_cast<CKvMaskPreset&>(item).GetMask());
    AddPreset(*mask, item.GetThumbnail(), nullptr, name);
}

CKvPresetBrowser::SMoveMessages CKvMasksBrowser::GetMoveMessages() const {
    return {"$$$/MasksBrowser/ErrorWindow/Title/Moving/ReadOnly=Destination is Read-Only",
            "$$$/MasksBrowser/ErrorWindow/Text/Moving/ReadOnly=The mask could not be moved because the destination "
            "folder is read-only.",
            "$$$/MasksBrowser/ErrorWindow/Title/Moving/Error=Error Moving Mask",
            "$$$/MasksBrowser/ErrorWindow/Text/Moving/CouldNotMove=The mask could not be moved to the destination "
            "folder."};
}

void CKvMasksBrowser::OnItemSelected(CKvPresetItem* item) {
    if (IKvPresetBrowserHost* host = GetHost())
        host->PreviewMask(item ? &static_cast<CKvMaskPreset*>(item)->GetMask() : nullptr);
}
