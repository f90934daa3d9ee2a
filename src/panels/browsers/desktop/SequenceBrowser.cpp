#include "panels/browsers/desktop/SequenceBrowser.h"

#include <algorithm>

#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/ParameterSet.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsSection.h"
#include "media/reels/SequenceScanner.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "panels/browsers/desktop/FileFilterControl.h"
#include "panels/browsers/desktop/SequenceSelectEvent.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/desktop/SplitterDivider.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr SViewMode kViewModes[6] = {
    {0, false, false, false},                                // sequences from the selected folder
    {0, true, false, false},                                 // ... split at gaps
    {CKvDirectoryScanJob::kAllLevels, false, false, false},  // from folder and subtree
    {CKvDirectoryScanJob::kAllLevels, true, false, false},   // ... split at gaps
    {1, false, true, false},                                 // each subfolder as one sequence
    {CKvDirectoryScanJob::kAllLevels, false, true, true},    // each subtree as one sequence
};

constexpr const char* kViewModeTexts[6] = {
    "$$$/Desktop/Dropdowns/SequenceMode/FromSelected=Sequences from selected folder",
    "$$$/Desktop/Dropdowns/SequenceMode/FromFolder=Sequences from folder, split at gaps",
    "$$$/Desktop/Dropdowns/SequenceMode/FromFolderAndSubtree=Sequences from folder + subtree",
    "$$$/Desktop/Dropdowns/SequenceMode/FromSubtree=Sequences from subtree, split at gaps",
    "$$$/Desktop/Dropdowns/SequenceMode/EachSubfolder=Each subfolder as one sequence",
    "$$$/Desktop/Dropdowns/SequenceMode/EachSubtree=Each subtree as one sequence",
};

constexpr std::int32_t kRowHeight = 21;
// What the top row keeps of the path bar and the wildcard box when the view is too narrow for both.
constexpr std::int32_t kMinimumPathBarWidth = 200, kMinimumWildcardWidth = 120;

struct SFilterPreset {
    const char* label;
    const char* wildcards;
};
constexpr SFilterPreset kFilterPresets[] = {
    {"$$$/Desktop/FileFilters/All=All files", "*.*"},
    {"$$$/Desktop/FileFilters/Timelines=Timelines", "*.EDL,*.KVCP"},
    {"$$$/Desktop/FileFilters/Movies=Movie Formats",
     "*.KHSS,*.MOV,*.QT,*.AVI,*.MPG,*.MPEG,*.MV1,*.MV2,*.MP2,*.CIN,*.CINE,*.CCI,*.CHD,*.YUV,*.R3D,*.RAW,*.RDC"},
    {"$$$/Desktop/FileFilters/Frames=Frame Sequences",
     "*.BMP,*.CIN,*.DPX,*.EXR,*.GIF,*.IFF,*.JPG,*.JPEG,*.JP2,*.J2K,*.JPC,*.J2C,*.MPO,*.PCX,*.PIC,*.PGM,*.PNG,*.RGB*,"
     "*.RLA,*.RLE,*.RPF,*.SGI,*.TGA,*.TIF*"},
    {"$$$/Desktop/FileFilters/RAW=RAW Files",
     "*.ARAW,*.ARI,*.CINE,*.CR2,*.CRW,*.DCR,*.DNG,*.FHG*,*.MIM,*.MRW,*.NEF,*.ORF,*.R3D,*.RAF,*.RAW,*.SIV,*.WCR"},
    {"$$$/Desktop/FileFilters/DPX=DPX", "*.DPX"},
    {"$$$/Desktop/FileFilters/RED=RED R3D", "*.R3D"},
    {"$$$/Desktop/FileFilters/EDL=EDL Conform", "*.EDL"},
    {"$$$/Desktop/FileFilters/Phantom=Phantom RAW", "*.cine"},
    {"$$$/Desktop/FileFilters/SIV=SI2K SIV RAW", "*.siv"},
    {"$$$/Desktop/FileFilters/QT=QuickTime .mov", "*.mov"},
    {"$$$/Desktop/FileFilters/OpenEXR=OpenEXR", "*.exr"},
};

CKvString WithSlash(CKvString folder) {
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder += "/";
    return folder;
}

}  // namespace

const SViewMode& ViewModeOf(std::uint32_t mode) {
    return kViewModes[std::min<std::uint32_t>(mode, 5)];
}

CKvSequenceBrowser::CKvSequenceBrowser(IKvSettings& store, const CKvString& viewName, IKvFrameCache* frameCache,
                                       CKvWindowContainer* parent, const CKvRect& rect, CKvDesktopPage* page,
                                       std::int32_t index, bool visibleNow, bool useSettings)
    : CKvWindow(parent, rect, CKvWindowFlags{.visible = visibleNow}, viewName),
      m_store(store),
      m_viewName(viewName),
      m_frameCache(frameCache),
      m_page(page),
      m_index(index) {
    AddTypeId<CKvSequenceBrowser>();
    SetBackground(0xff262626u);
    m_section = std::make_unique<CKvSettingsSection>(m_store, GetSectionName());
    m_currentWildcard = useSettings ? m_section->GetString("WildCard", "*.*") : CKvString("*.*");
    if (m_currentWildcard.IsEmpty()) m_currentWildcard = "*.*";
    m_scanWildcard = m_currentWildcard;
    BuildChildren(useSettings);
    SetMinimumSize({0, 48});
    OnCurrentNodeChanged(m_tree);
    Layout();
    if (visibleNow) {
        RequestRescan(ERescan::Entered);
    } else {
        m_rescanWhenShown = true;
    }
}

CKvSequenceBrowser::~CKvSequenceBrowser() {
    if (HasUIHost()) {
        for (const std::int32_t timer : {kRescanTimer, kScanTimer, kSequencerTimer})
            GetWindowTimers().KillTimer(this, timer);
    }
    m_section->Set("WildCard", m_currentWildcard);
    m_section->Set("SequenceMode", GetViewMode());
    // The list, the path bar and the tree keep their state in this view's section, which goes before the base
    // class would destroy them: they go first, then the sequencer they read, then the scan's entries.
    GetChildren().DeleteWindows();
    m_list = nullptr;
    m_sequencer.reset();
    m_scan.RequestStop();
    m_scan.Wait();
}

CKvString CKvSequenceBrowser::GetSectionName() const {
    return m_viewName + CKvString::FromInt(m_index);
}

bool CKvSequenceBrowser::IsRenderResultView() const {
    return m_viewName == "RenderResult";
}

void CKvSequenceBrowser::BuildChildren(bool useSettings) {
    CKvWindowContainer* children = &GetChildren();
    m_tree = new CKvDesktopTree(children, {5, 5, 200, 200}, true, true, m_section.get(),
                                CKvString(Tr("$$$/Desktop/TreeControl/Entries/Desktop=Desktop") + "/"), useSettings);
    m_tree->AddListener(this);
    m_pathBar = new CKvBreadcrumbControl(children, {0, 5, 300, 5 + kRowHeight}, m_section.get(), CKvString(), this,
                                         useSettings);
    m_mode = new CKvDropDown(children, {0, 5, 270, 5 + kRowHeight}, true, false, "SequenceMode", 1, this);
    for (const char* text : kViewModeTexts) m_mode->AddItem(Tr(text));
    const std::uint32_t mode = useSettings ? std::min<std::uint32_t>(m_section->GetUInt("SequenceMode", 0), 5) : 0;
    m_mode->SetCurrentIndex(static_cast<std::int32_t>(mode), false);
    m_mode->SetToolTip(Tr("$$$/Desktop/Dropdowns/SequenceMode/Tooltip=Sequence folder view"));
    CKvEditBoxOptions wildcard;
    wildcard.text = m_currentWildcard;
    wildcard.listener = this;
    wildcard.name = "WildCard";
    m_wildcardBox = new CKvEditBox(children, {0, 5, 100, 5 + kRowHeight}, wildcard);
    m_wildcardBox->SetToolTip(Tr("$$$/Desktop/Editboxes/Filter/Tooltip=File filter"));
    m_filter = new CKvFileFilterControl(children, {0, 5}, 200, m_section.get(), this, useSettings);
    for (const SFilterPreset& preset : kFilterPresets) m_filter->AddEntry(Tr(preset.label), preset.wildcards);
    m_filter->SetToolTip(Tr("$$$/Desktop/FileFilters/Tooltip=File filter presets"));
    m_status = new CKvLabel(children, {5, 0}, 0, 2, true, Tr("$$$/Desktop/Labels/Ready=Ready."), 10.0f);
    m_statusText = Tr("$$$/Desktop/Labels/Ready=Ready.");
    m_progress = new CKvProgressBar(children, {0, 0, 100, 11}, true, false);
    m_divider =
        new CKvSplitterDivider(children, EDividerSide::Left, m_viewName + ".DirectoryTreeWidth", 0, 200, 400, this);
    auto button = [&](const char* text, const char* tooltip) {
        CKvButtonOptions options;
        options.text = Tr(text);
        options.commandTarget = this;
        auto* made = new CKvButton(children, {0, 0, 100, kRowHeight}, options);
        made->SetToolTip(Tr(tooltip));
        return made;
    };
    m_addAll =
        button("$$$/Desktop/Buttons/AddAll=Add All", "$$$/Desktop/Buttons/AddAll/Tooltip=Add all items to timeline");
    m_newMono = button("$$$/Timeline/Buttons/NewMono=New Mono Timeline",
                       "$$$/Desktop/Buttons/NewMono/Tooltip=Add a new, empty mono timeline");
    m_newStereo = button("$$$/Timeline/Buttons/NewStereo=New Stereo Timeline",
                         "$$$/Desktop/Buttons/NewStereo/Tooltip=Add a new, empty stereo timeline");
    SSequenceThumbOptions list;
    list.owner = this;
    list.eventTarget = this;
    list.frameCache = m_frameCache;
    list.cacheRounds = true;  // the desktop's views share the desktop's thumbnail cache, and nothing else does
    list.settings = m_section.get();
    list.readSettings = useSettings;
    list.plusButton = true;
    m_list = new CKvSequenceThumbControl(children, {0, 0, 400, 300}, list);
}

void CKvSequenceBrowser::SetIndex(std::int32_t index) {
    if (index == m_index) return;
    const CKvString oldSection = GetSectionName();
    m_index = index;
    const CKvString newSection = GetSectionName();
    // Whatever is kept under the old name moves to the new one, so that the view finds it after a restart.
    m_store.RemoveSection(newSection + ".");
    (void)m_store.CopySection(m_store, oldSection, newSection);
    m_store.RemoveSection(oldSection + ".");
    auto section = std::make_unique<CKvSettingsSection>(m_store, newSection);
    m_tree->SetSettings(section.get());
    m_pathBar->SetSettings(section.get());
    m_list->SetSettings(section.get());
    m_filter->SetSettings(section.get());
    m_section = std::move(section);
}

// The scan cycle ----------------------------------------------------------------------------------------------------

void CKvSequenceBrowser::SetStatus(const CKvString& text) {
    m_statusText = text;
    m_status->SetText(text);
}

bool CKvSequenceBrowser::IsScanPending() const {
    CKvWindowTimers& timers = GetWindowTimers();
    return timers.HasTimer(this, kRescanTimer) || timers.HasTimer(this, kScanTimer) ||
           timers.HasTimer(this, kSequencerTimer) || IsScanWorking();
}

bool CKvSequenceBrowser::IsScanWorking() const {
    return m_scan.IsRunning() || (m_sequencer && m_sequencer->IsRunning());
}

void CKvSequenceBrowser::RequestRescan(ERescan why) {
    CKvWindowTimers& timers = GetWindowTimers();
    // A request while another still waits for its scan is part of a burst.
    const bool burst = timers.HasTimer(this, kRescanTimer);
    // The request supersedes a scan or grouping under way: what a stopped scan found is never listed.
    timers.KillTimer(this, kScanTimer);
    timers.KillTimer(this, kSequencerTimer);
    timers.KillTimer(this, kRescanTimer);
    timers.SetTimer(this, kRescanTimer, kTimerPeriod);
    m_armed = false;
    SetStatus(Tr("$$$/Desktop/Labels/SelectionChanged=Selection changed - rescan pending...."));
    m_scanWildcard = m_currentWildcard;
    if (m_page) m_page->RetitleDesktopTab(*this, m_pathBar->GetPath());
    if (why == ERescan::Entered && !burst) {
        // The tick runs now: it starts the scan unless the last one must stop first, and then its next tick does,
        // without arming again.
        m_armed = true;
        OnRescanTick();
    }
}

void CKvSequenceBrowser::RefreshTreeAndRescan() {
    m_tree->Refresh();
    RequestRescan();
}

CKvString CKvSequenceBrowser::ScanRoot() const {
    CKvString folder = m_pathBar->GetPath();
    ExpandDesktopLabel(folder);
    ExpandHomeLabel(folder);
    return WithSlash(folder);
}

void CKvSequenceBrowser::OnRescanTick() {
    if (m_scan.IsRunning()) {
        m_scan.RequestStop();
        return;
    }
    const bool stale = m_scan.GetCount() > 0;
    if (stale) {
        m_list->SetSequences(nullptr, "*.*");
        if (m_sequencer) m_sequencer->Stop();
        // A scan that starts now deletes the old entries itself; a debounced one has them deleted meanwhile.
        if (!m_armed) {
            m_scan.ClearInBackground();
            return;
        }
    }
    m_progress->SetValue(0);
    if (!m_armed) {
        m_armed = true;
        return;
    }
    if (m_sequencer) m_sequencer->Stop();
    GetWindowTimers().SetTimer(this, kScanTimer, kPollPeriod);
    GetWindowTimers().KillTimer(this, kRescanTimer);
    m_list->SetSequences(nullptr, "*.*");
    const std::int32_t depth = ViewModeOf(GetViewMode()).depth;
    if (stale)
        m_scan.StartAfresh(ScanRoot(), depth, m_scanWildcard, "*.*");
    else
        m_scan.Start(ScanRoot(), depth, m_scanWildcard, "*.*");
}

void CKvSequenceBrowser::OnScanTick() {
    m_progress->SetValue(0);
    CKvString found = Tr("$$$/Desktop/Labels/Found=Found %d files");
    found.Replace("%d", CKvString::FromUInt64(m_scan.GetCount()), true);
    const bool running = m_scan.IsRunning();
    SetStatus(found + (running ? " - " + m_scan.GetStatusText() : CKvString(".")));
    if (running) return;
    GetWindowTimers().KillTimer(this, kScanTimer);
    GetWindowTimers().SetTimer(this, kSequencerTimer, kPollPeriod);
    m_list->SetSequences(nullptr, "*.*");
    m_sequencer.reset();
    const SViewMode& mode = ViewModeOf(GetViewMode());
    CKvFrameSequencer::SOptions options;
    options.groupByFolder = mode.reelPerFolder;
    options.recursive = mode.folderTakesSubtree;
    options.splitAtGaps = mode.splitAtGaps;
    options.filter = m_currentWildcard;
    if (mode.reelPerFolder) options.baseFolder = ScanRoot();
    m_sequencerEntries = m_scan.GetEntryPointers();
    m_sequencer = std::make_unique<CKvFrameSequencer>(m_sequencerEntries, options);
}

void CKvSequenceBrowser::OnSequencerTick() {
    const std::size_t files = m_scan.GetCount();
    if (m_sequencer && m_sequencer->IsRunning()) {
        CKvString sorting = Tr("$$$/Desktop/Labels/Sorting=Found %d files. - Sorting: %d%% complete");
        sorting.ReplaceFirst("%d", CKvString::FromUInt64(files), true);
        sorting.ReplaceFirst(
            "%d%%", CKvString::FromInt(static_cast<std::int32_t>(m_sequencer->GetProgress() * 100)) + "%", true);
        SetStatus(sorting);
        m_progress->SetValue(m_sequencer->GetProgress());
        return;
    }
    m_progress->SetValue(0);
    const std::size_t reels = m_sequencer ? m_sequencer->GetReelCount() : 0;
    CKvString done = Tr("$$$/Desktop/Labels/FoundFilesInSequences=Found %d files. - %d sequences total.");
    done.ReplaceFirst("%d", CKvString::FromUInt64(files), true);
    done.ReplaceFirst("%d", CKvString::FromUInt64(reels), true);
    // A folder that could not be read is named, with the reason.
    const std::vector<CKvString> errors = m_scan.GetErrors();
    if (!errors.empty()) {
        done += " " + errors.front();
        if (errors.size() > 1) done += " (+" + CKvString::FromUInt64(errors.size() - 1) + ")";
    }
    SetStatus(done);
    CKvEnvironment::Instance().GetLogger().Log("Desktop", "%s: %zu files in %zu sequences", ScanRoot().GetText(), files,
                                               reels);
    GetWindowTimers().KillTimer(this, kSequencerTimer);
    if (reels > 0) {
        m_list->SetSequences(m_sequencer.get(), "*.*");
        Layout();
    }
    m_rescanWhenShown = false;
}

void CKvSequenceBrowser::OnTimer(std::int32_t id) {
    switch (id) {
        case kRescanTimer:
            OnRescanTick();
            break;
        case kScanTimer:
            OnScanTick();
            break;
        case kSequencerTimer:
            OnSequencerTick();
            break;
        default:
            CKvWindow::OnTimer(id);
    }
}

void CKvSequenceBrowser::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!HasUIHost()) return;
    CKvWindowTimers& timers = GetWindowTimers();
    if (!visible) {
        m_scan.RequestStop();
        m_list->RequestStopThumbnails();
        m_rescanWhenShown =
            m_rescanWhenShown || timers.HasTimer(this, kRescanTimer) || timers.HasTimer(this, kScanTimer);
        timers.KillTimer(this, kRescanTimer);
        timers.KillTimer(this, kScanTimer);
        return;
    }
    if (m_rescanWhenShown) RequestRescan(ERescan::Entered);
    if (m_thumbnailsRefreshPending) {
        m_thumbnailsRefreshPending = false;
        m_list->SetRestartOnPaint();
        m_list->Invalidate();
    }
    if (m_treeRefreshPending) {
        m_treeRefreshPending = false;
        RefreshTreeAndRescan();
    }
}

// Folders and wildcards ---------------------------------------------------------------------------------------------

std::uint32_t CKvSequenceBrowser::GetViewMode() const {
    return static_cast<std::uint32_t>(std::clamp(m_mode->GetCurrentIndex(), 0, 5));
}

void CKvSequenceBrowser::SetViewMode(std::uint32_t mode) {
    m_mode->SetCurrentIndex(static_cast<std::int32_t>(std::min<std::uint32_t>(mode, 5)), false);
    RequestRescan();
}

void CKvSequenceBrowser::SetWildcard(const CKvString& text) {
    CKvString wildcard = GetFileName(text);
    m_wildcardBox->SetText(wildcard, false);
    if (wildcard.IsEmpty()) wildcard = "*.*";
    if (wildcard.Compare(m_currentWildcard, EStringCompare::Path) == 0) return;
    m_currentWildcard = wildcard;
    ApplyWildcard();
    m_filter->SetCurrentFilter(wildcard);
}

void CKvSequenceBrowser::ApplyWildcard() {
    // A list that only narrows the last scan filters what is shown; the folder modes name their reels by it.
    if (GetViewMode() <= 3 && m_currentWildcard.MatchesWildcards(m_scanWildcard)) {
        m_list->ApplyFilter(m_currentWildcard);
    } else {
        RequestRescan();
    }
}

CKvString CKvSequenceBrowser::GetCurrentFolder() const {
    return ScanRoot();
}

bool CKvSequenceBrowser::ShowFolder(const CKvString& folder) {
    if (!m_pathBar->SetPath(folder, false, false)) return false;
    CKvString path = m_pathBar->GetPath();
    m_syncingTree = true;
    (void)m_tree->SelectPath(path, false);
    m_syncingTree = false;
    RequestRescan(ERescan::Entered);
    return true;
}

void CKvSequenceBrowser::OnCurrentNodeChanged(CKvTreeControl* tree) {
    (void)tree;
    if (m_syncingTree) return;
    CKvString path = m_tree->GetCurrentFolder();
    StripNetworkBrowsePrefix(path);
    if (path.IsEmpty()) return;
    if (path.Compare(m_pathBar->GetPath(), EStringCompare::Path) == 0) return;
    if (m_pathBar->SetPath(WithSlash(path), false, false)) RequestRescan(ERescan::Entered);
}

void CKvSequenceBrowser::OnPathChanged(const CKvString& path, bool refresh) {
    CKvString folder = path;
    m_syncingTree = true;
    if (refresh) {
        m_tree->SetCurrentPath(folder);
    } else if (m_tree->GetCurrentFolder().Compare(folder, EStringCompare::Path) != 0) {
        (void)m_tree->SelectPath(folder, false);
    }
    m_syncingTree = false;
    RequestRescan(refresh ? ERescan::Changed : ERescan::Entered);
}

void CKvSequenceBrowser::CreateFolder(const CKvString& name) {
    // Characters that a file name cannot hold, or that the composition strings use as syntax, become "_".
    std::string clean = name.Str();
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '/' || c == '\\' || c == '"' || c == '|' || c == ':' || c == '*' || c == '?') c = '_';
    }
    const CKvString path = WithSlash(GetCurrentFolder()) + CKvString(clean);
    if (!clean.empty() && CreateFolderPath(path)) {
        m_tree->Refresh();
        (void)m_pathBar->SetPath(WithSlash(path), true, true);
        return;
    }
    GetUIHost().GetRootContainer().ShowMessageDialog(this, "Error Creating Folder",
                                                     "A folder with the specified name could not be created", 1, 300);
}

// Events ------------------------------------------------------------------------------------------------------------

bool CKvSequenceBrowser::ForwardKey(CKvEvent& event) {
    return CKvWindow::OnEvent(event);
}

CKvReel* CKvSequenceBrowser::GetClipboardReel() {
    return m_page ? m_page->GetClipboardReel() : nullptr;
}

bool CKvSequenceBrowser::SetClipboardReel(CKvReel& reel) {
    if (!m_page) return false;
    m_page->SetClipboardReel(reel);
    return true;
}

void CKvSequenceBrowser::ClearClipboardReel() {
    if (m_page) m_page->ClearClipboardReel();
}

bool CKvSequenceBrowser::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case kSequenceSelectEventType: {
            const auto& select = static_cast<const CKvSequenceSelectEvent&>(event);
            if (select.value == ESequenceSelect::Activated) {
                CKvParameterSet parameters;
                (void)parameters.SetText(CKvString("Path"), select.path, CKvString());
                (void)parameters.SetText(CKvString("RenderResult"),
                                         IsRenderResultView() ? CKvString("true") : CKvString("false"), CKvString());
                GetUIHost().PostCommand(
                    std::make_unique<CKvCommandMessage>(CKvString("Desktop.SelectedFile"), parameters), 0);
            }
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
            if (changed.source == m_wildcardBox) SetWildcard(m_wildcardBox->GetText());
            return false;
        }
        case EEventType::Breadcrumb: {
            const auto& changed = static_cast<const CKvPathChangedEvent&>(event);
            if (changed.source != m_pathBar) return false;
            OnPathChanged(changed.path, changed.refresh);
            return true;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_addAll) {
                if (m_list->GetDisplayedCount() > 0)
                    GetUIHost().PostCommand(
                        std::make_unique<CKvCommandMessage>(CKvString("Desktop.AddAllToTimeline"),
                                                            IsRenderResultView() ? "true" : "false"),
                        0);
            } else if (button.source == m_newMono || button.source == m_newStereo) {
                CKvEnvironment::Instance().GetUserSettings().Set("Timeline.DefaultStereo",
                                                                 button.source == m_newStereo);
                GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Timeline.AddEmpty")), 0);
            }
            return true;
        }
        case EEventType::FileFilter: {
            const auto& chosen = static_cast<const CKvFileFilterEvent&>(event);
            if (chosen.source != m_filter) return false;
            const CKvString wildcard = m_filter->GetCurrentFilter();
            if (wildcard.IsEmpty()) return true;
            m_wildcardBox->SetText(wildcard, false);
            if (wildcard.Compare(m_currentWildcard, EStringCompare::Path) != 0) {
                m_currentWildcard = wildcard;
                ApplyWildcard();
            }
            return true;
        }
        case EEventType::DropDown: {
            const auto& changed = static_cast<const CKvDropDownEvent&>(event);
            if (changed.source == m_mode && changed.kind == EDropDownEventKind::SelectionChanged) RequestRescan();
            return false;
        }
        case EEventType::DialogResult: {
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            constexpr auto kCreate = static_cast<std::int32_t>(0x80D1D882u);
            if (result.code == kCreate && !result.text.IsEmpty()) CreateFolder(result.text);
            return true;
        }
        default:
            return CKvWindow::OnEvent(event);
    }
}

void CKvSequenceBrowser::OnFocusIn() {
    if (GetQueue()) GetQueue()->SetFocus(m_list);
}

std::int32_t CKvSequenceBrowser::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                           std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return payload && payload->IsKindOf<CKvTimelineDragMark>() ? EDropKind::Accept : EDropKind::None;
}

bool CKvSequenceBrowser::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                              std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    return payload && payload->IsKindOf<CKvTimelineDragMark>();
}

// Layout ------------------------------------------------------------------------------------------------------------

void CKvSequenceBrowser::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    Layout();
}

void CKvSequenceBrowser::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
}

void CKvSequenceBrowser::Layout() {
    if (!m_list) return;
    const std::int32_t W = std::max(Width(), 400), H = std::max(Height(), 200);
    const CKvRect content{5, 5, W - 5, H - 5};
    const std::int32_t third = (W - 10) / 3;
    m_divider->SetLimits(std::min(third, 300), 200, std::max(third, 400));
    m_divider->Layout(content);
    const CKvRect bar = m_divider->GetRect();
    m_tree->SetGeometry({content.left, content.top, bar.left, content.bottom}, false);

    const std::int32_t left = bar.right;
    const std::int32_t top = content.top;
    std::int32_t pathRight = left + (content.right - left) / 2 + 15;
    // The wildcard box ends 226 pixels before the edge, which leaves a narrow view no room for it: the path bar,
    // which has the most room to spare, gives up what the box lacks.
    const auto boxRightOf = [&](std::int32_t boxLeft) {
        return std::min(boxLeft + (content.right - boxLeft) / 3, content.right - 226);
    };
    const std::int32_t lacking = kMinimumWildcardWidth - (boxRightOf(pathRight + 280) - (pathRight + 280));
    if (lacking > 0) pathRight -= std::clamp(pathRight - left - kMinimumPathBarWidth, 0, lacking);
    m_pathBar->SetGeometry({left, top, pathRight, top + kRowHeight}, false);
    const std::int32_t modeLeft = pathRight + 5;
    m_mode->SetGeometry({modeLeft, top, modeLeft + 270, top + kRowHeight}, false);
    const std::int32_t boxLeft = modeLeft + 270 + 5;
    const std::int32_t boxFloor = std::clamp(content.right - 200 - boxLeft, 40, kMinimumWildcardWidth);
    const std::int32_t boxEnd = std::max(boxRightOf(boxLeft), boxLeft + boxFloor);
    m_wildcardBox->SetGeometry({boxLeft, top, boxEnd, top + kRowHeight}, false);
    m_filter->SetGeometry({boxEnd, top, boxEnd + 200, top + kRowHeight}, false);

    const std::int32_t bottom = content.bottom;
    const std::int32_t rowTop = bottom - kRowHeight;
    // The status line starts right of the folder tree, which fills the height on the left.
    m_status->AlignToRect({bar.right, rowTop, bar.right + 70, bottom});
    std::int32_t x = content.right;
    m_addAll->SetGeometry({x - 100, rowTop, x, bottom}, false);
    x -= 100;
    m_newStereo->SetGeometry({x - 160, rowTop, x, bottom}, false);
    x -= 160;
    m_newMono->SetGeometry({x - 160, rowTop, x, bottom}, false);
    x -= 160;
    m_progress->SetGeometry({x - 10 - 100, rowTop + 5, x - 10, bottom - 5}, false);
    m_list->SetGeometry({left, top + kRowHeight + 5, content.right, rowTop - 5}, false);
}
