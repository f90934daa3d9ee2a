#include "panels/browsers/presets/LooksBrowser.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compositing/CompositingEngine.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/presets/PresetFolders.h"
#include "raster/RasterImage.h"
#include "ui/core/RectMath.h"
#include "ui/widgets/Button.h"

namespace {

constexpr std::int32_t kButtonSide = 21;

IKvSettings& UserSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

std::uint32_t CKvLooksBrowser::TypeId() {
    return CKvRunTimeTypeInfo::TypeIdOf<CKvLooksBrowser>();
}

std::uint32_t CKvLooksBrowser::ItemTypeId() {
    return CKvRunTimeTypeInfo::TypeIdOf<CKvLookPreset>();
}

CKvString CKvLooksBrowser::DefaultFolder() {
    return CKvEnvironment::Instance().GetSettingsFolder() + "looks/";
}

CKvLooksBrowser::CKvLooksBrowser(CKvWindowContainer* parent, const CKvRect& rect, IKvPresetBrowserHost* host)
    : CKvPresetBrowser(parent, rect,
                       {.name = CKvString("GradingBrowser"),
                        .pattern = CKvString("*.look"),
                        .extension = CKvString(".look"),
                        .defaultFolder = DefaultFolder(),
                        .presetTypeId = ItemTypeId(),
                        .dropLeft = 7},
                       host) {
    AddTypeId<CKvLooksBrowser>();
    (void)CreateFolderPath(DefaultFolder());
    m_exportButton = new CKvButton(&GetChildren(), {0, 0, kButtonSide, kButtonSide},
                                   {.visible = false,
                                    .text = Tr("$$$/LooksBrowser/Buttons/Export=E"),
                                    .name = CKvString("Export"),
                                    .style = EButtonStyle::Normal,
                                    .commandTarget = this});
    m_exportButton->SetToolTip(Tr("$$$/LooksBrowser/Buttons/Tooltips/Export=Export"));
    AddExampleTabs();
}

CKvLooksBrowser::~CKvLooksBrowser() = default;

void CKvLooksBrowser::AddExampleTabs() {
    if (UserSettings().FindProperty(CKvString("GradingBrowser.Tabs")) != nullptr) return;
    // The shipped examples: the folder itself when it holds looks, and each folder in it.
    const CKvString shipped = ShippedLooksFolder();
    const std::filesystem::path examples = std::filesystem::path(shipped.Left(shipped.GetLength() - 1).Str());
    std::vector<std::string> folders;
    std::error_code error;
    bool hasLooks = false;
    for (const auto& entry : std::filesystem::directory_iterator(examples, error)) {
        if (entry.is_directory(error))
            folders.push_back(entry.path().string() + "/");
        else if (entry.path().extension() == ".look")
            hasLooks = true;
    }
    std::sort(folders.begin(), folders.end());
    if (hasLooks) folders.insert(folders.begin(), examples.string() + "/");
    CKvPresetTabBar& tabs = GetTabBar();
    for (const std::string& folder : folders) {
        const CKvString path(folder);
        const std::uint32_t index = tabs.GetTabCount();
        // Titled as every folder tab is, by its last two folders.
        (void)tabs.InsertTab(TabTitleFromPath(path), nullptr, index);
        tabs.SetTabPath(path, index);
    }
}

void CKvLooksBrowser::AddPreset(const CKvGrading& grading, const CKvMask* mask, const CKvFrameBuffer* thumbnail,
                                CKvWindow* source, const CKvString& name) {
    m_pending = {&grading, mask, thumbnail};
    InsertNewPreset(name);
    m_pending = {};
    if (source) source->Invalidate();
}

CKvRef<CKvPresetItem> CKvLooksBrowser::CreateItem(const CKvString& name) {
    if (!m_pending.grading) return nullptr;
    const std::uint32_t lutSize = UserSettings().GetUInt(CKvString("LookBrowser.LookLUTSize"), 8);
    CKvSoftwareCompositingEngine engine;
    CKvString text;
    if (!m_pending.grading->WriteLookFile(text, m_pending.mask, lutSize, MakeLookLutBaker(engine))) return nullptr;
    const CKvString path = FreePresetPath(name.IsEmpty() ? CKvString("Look") : name);
    if (IsReadOnly() || !SaveToFile(text, path, false)) {
        if (IsReadOnly())
            ShowMessage("$$$/LooksBrowser/ErrorDialog/Title/Saving/ReadOnly=Read-Only Folder",
                        "$$$/LooksBrowser/ErrorDialog/Text/Saving/ReadOnly=The look could not be saved because the "
                        "current folder is read-only.");
        else
            ShowMessage("$$$/LooksBrowser/ErrorDialog/Title/Saving/Error=Error Saving Look",
                        "$$$/LooksBrowser/ErrorDialog/Text/Saving/CouldNotSave=The look could not be saved to the "
                        "current folder.");
        return nullptr;
    }
    // A thumbnail that cannot be written leaves the look without one; the look itself is kept.
    std::unique_ptr<CKvFrameBuffer> shown;
    const CKvFrameBuffer* thumbnail = m_pending.thumbnail;
    if (!thumbnail && GetHost() && (shown = GetHost()->RenderThumbnail(kPresetThumbWidth, kPresetThumbHeight)))
        thumbnail = shown.get();
    if (thumbnail) (void)WritePresetThumbnail(*thumbnail, PresetThumbnailPath(path));
    return LoadItem(path);
}

CKvRef<CKvPresetItem> CKvLooksBrowser::LoadItem(const CKvString& path) {
    CKvString text;
    if (!LoadFromFile(text, path, false)) return nullptr;
    CKvRef<CKvLookPreset> item = MakeRef<CKvLookPreset>(path);
    CKvRef<CKvMask> mask;
    if (!item->GetGrading().ReadLookFile(text, &mask, nullptr, true)) return nullptr;
    if (mask) item->SetMask(mask);
    const CKvString name = PresetBaseName(path);
    item->GetKeyframedGrading().SetName(name);
    item->GetMask().MakeUnique();
    item->GetMask().SetName(name);
    item->SetReadOnly(!IsFileWritable(path));
    item->LoadThumbnail();
    return item;
}

void CKvLooksBrowser::CopyPreset(CKvPresetItem& item, const CKvString& name) {
    auto& look = static_cast<CKvLookPreset&>(item);
    const CKvRef<CKvGrading> grading = MakeRef<CKvGrading>(look.GetGrading());
    const CKvRef<CKvMask> mask = MakeRef<CKvMask>(look.GetMask());
    AddPreset(*grading, mask.Get(), item.GetThumbnail(), nullptr, name);
}

CKvPresetBrowser::SMoveMessages CKvLooksBrowser::GetMoveMessages() const {
    return {"$$$/LooksBrowser/ErrorDialog/Title/Moving/ReadOnly=Destination is Read-Only",
            "$$$/LooksBrowser/ErrorDialog/Text/Moving/ReadOnly=The look could not be moved because the destination "
            "folder is read-only.",
            "$$$/LooksBrowser/ErrorDialog/Title/Moving/Error=Error Moving Look",
            "$$$/LooksBrowser/ErrorDialog/Text/Moving/CouldNotMove=The look could not be moved to the destination "
            "folder."};
}

void CKvLooksBrowser::OnItemSelected(CKvPresetItem* item) {
    IKvPresetBrowserHost* host = GetHost();
    if (!host) return;
    if (auto* look = static_cast<CKvLookPreset*>(item))
        host->PreviewLook(&look->GetGrading(), &look->GetMask());
    else
        host->PreviewLook(nullptr, nullptr);
}

void CKvLooksBrowser::OnHoverChanged(std::int32_t cell) {
    // Without an export (no timeline editor to give the picture) there is nothing for the button to do.
    if (cell < 0 || IsReadOnly() || !GetHost() || !GetHost()->CanExportLook()) {
        m_exportButton->SetVisible(false);
        return;
    }
    const CKvRect& rect = GetButtonRect(cell);
    m_exportButton->SetGeometry({rect.right - kButtonSide, rect.top, rect.right, rect.top + kButtonSide}, true);
    m_exportButton->SetVisible(true);
}

bool CKvLooksBrowser::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.source == m_exportButton) {
            auto* look = static_cast<CKvLookPreset*>(GetItem(GetHoveredIndex()));
            if (button.kind == EButtonEventKind::Click && look && GetHost() && GetHost()->CanExportLook())
                GetHost()->ExportLook(*look);
            return true;
        }
    }
    return CKvPresetBrowser::OnEvent(event);
}

// --- Edit lists dropped on a look ---

CKvLookPreset* CKvLooksBrowser::EditListTarget(const CKvDragPayload* payload, const CKvPoint& point,
                                               const CKvPoint& dragOffset) const {
    if (payload == nullptr || !payload->IsKindOf<CKvMediaDragPayload>()) return nullptr;
    const auto& media = static_cast<const CKvMediaDragPayload&>(*payload);
    if (CKvMediaPathInfo(media.path).GetKind() != EMediaKind::Edl) return nullptr;
    CKvPoint position{point.x + dragOffset.x, point.y + dragOffset.y};
    MapPointToLocal(position);
    for (std::int32_t cell = 0; cell < kCells; ++cell) {
        const std::int32_t index = GetCurrentPage() * kCells + cell;
        if (index < GetItemCount() && RectContains(GetCellRect(cell), position))
            return static_cast<CKvLookPreset*>(GetItem(index));
    }
    return nullptr;
}

std::int32_t CKvLooksBrowser::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                        std::uint32_t modifiers) {
    // The browser's own answer first: it takes presets and clips, and refuses the rest without a marker.
    const std::int32_t kind = CKvPresetBrowser::QueryDrop(payload, point, dragOffset, modifiers);
    if (payload == nullptr || !payload->IsKindOf<CKvMediaDragPayload>()) return kind;
    return EditListTarget(payload, point, dragOffset) != nullptr ? EDropKind::Accept : EDropKind::None;
}

bool CKvLooksBrowser::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                           std::uint32_t modifiers) {
    const bool taken = CKvPresetBrowser::Drop(payload, point, dragOffset, modifiers);
    if (payload == nullptr || !payload->IsKindOf<CKvMediaDragPayload>()) return taken;
    CKvLookPreset* look = EditListTarget(payload, point, dragOffset);
    if (look == nullptr || GetHost() == nullptr) return false;
    return GetHost()->OpenEditListWithLook(static_cast<const CKvMediaDragPayload&>(*payload).path, *look,
                                           (modifiers & EDropModifier::Alt) != 0);
}
