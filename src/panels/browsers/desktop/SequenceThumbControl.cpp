#include "panels/browsers/desktop/SequenceThumbControl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <unordered_set>

#include "core/DateTime.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/XMLParseError.h"
#include "core/settings/ObservableSettings.h"
#include "media/cache/FrameCache.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/Reel.h"
#include "media/reels/SequenceScanner.h"
#include "panels/browsers/desktop/SortByKeys.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/menus/MenuSet.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/Slider.h"

namespace {

constexpr const char* kSortCaptions[4] = {
    "$$$/Desktop/SortedBy/Filename=File Name", "$$$/Desktop/SortedBy/Timecode=Timecode Range",
    "$$$/Desktop/SortedBy/Resolution=Resolution", "$$$/Desktop/SortedBy/Modified=Modified Date"};

// Exponents of the cell width: 1.9^e in list mode, 2^e in thumbnail mode.
constexpr double kListBase = 1.9;
constexpr double kThumbsBase = 2.0;
constexpr double kMinimumExponent = 6;
constexpr double kMaximumExponent = 11;
constexpr double kDefaultExponent = 7;

double ClampExponent(double e) {
    if (e > kMaximumExponent) return kDefaultExponent;
    return std::max(e, kMinimumExponent);
}

}  // namespace

CKvString SequenceDisplayName(CKvReel& reel) {
    if (reel.GetSequenceCount() == 1 && !reel.IsFolderReel()) return GetFileName(reel.GetFirstSequence().GetPath());
    CKvString path = reel.GetPath();
    const int bar = path.Find("|");
    if (bar >= 0) path = path.Left(bar);
    CKvString name = GetFileName(path);
    if (name.StartsWith("*")) {
        CKvString shown = "/" + GetFolderName(GetFolder(path));
        if (name.StartsWith("*+subtree", false)) shown += " (+subtree)";
        return shown;
    }
    const int hash = name.ReverseFindChar('#');
    if (hash < 0) return name;
    const CKvString range = "<" + CKvString::FromInt(reel.GetFirstFrameNumber()) + " - " +
                            CKvString::FromInt(reel.GetLastFrameNumber()) + ">";
    return name.Left(hash) + range + name.Mid(hash + 1);
}

// The item ----------------------------------------------------------------------------------------------------------

CKvSequenceThumbItem::CKvSequenceThumbItem(CKvReel* reel, CKvSequenceThumbControl& control,
                                           const CKvThumbnail::SSettings& settings)
    : CKvThumbnail(reel, false, &settings, 0),
      m_control(control),
      m_displayName(SequenceDisplayName(*reel)),
      m_fileName(::GetFileName(reel->GetPath())) {
    // Whether pictures are drawn is the list's show-thumbnails toggle.
    SetEnabled(true);
}

CKvSequenceThumbItem::~CKvSequenceThumbItem() = default;

void CKvSequenceThumbItem::Invalidate() {
    CKvThumbnail::Invalidate();
    m_control.RequestThumbnails();
}

void CKvSequenceThumbItem::SetPictureFile(const CKvString& path) {
    std::lock_guard lock(m_pictureFileMutex);
    m_pictureFile = path;
}

bool CKvSequenceThumbItem::ShowsOtherFile() const {
    if (!HasPicture()) return false;
    const CKvString current = GetCurrentFrameFilePath();
    std::lock_guard lock(m_pictureFileMutex);
    return !m_pictureFile.IsEmpty() && current != m_pictureFile;
}

CKvString CKvSequenceThumbItem::GetColumnText(std::int32_t key) const {
    CKvReel& reel = *GetReel();
    switch (static_cast<ESequenceSortKey>(key)) {
        case ESequenceSortKey::FileName:
            return m_displayName;
        case ESequenceSortKey::TimeCodeRange:
            if (reel.AreTimeCodesScanned() && reel.HasTimeCode(false))
                return reel.GetFirstTimeCode(false).Format(0) + " - " + reel.GetLastTimeCode(false).Format(0);
            if (reel.GetSequenceCount() > 1)
                return CKvString::FromInt(reel.GetFirstFrameNumber()) + " - " +
                       CKvString::FromInt(reel.GetLastFrameNumber());
            return CKvString();
        case ESequenceSortKey::Resolution:
            if (GetSourceWidth() <= 0) return CKvString();
            return CKvString::FromInt(GetSourceWidth()) + " x " + CKvString::FromInt(GetSourceHeight());
        case ESequenceSortKey::Modified:
            return CKvDateTime(reel.GetLatestModificationTime()).FormatLocal();
    }
    return CKvString();
}

// The thread --------------------------------------------------------------------------------------------------------

class CKvSequenceThumbControl::CThumbnailThread : public CKvThread {
public:
    explicit CThumbnailThread(CKvSequenceThumbControl& control) : CKvThread("SeqThumbCtl"), m_control(control) {}
    ~CThumbnailThread() override {
        RequestStop();
        Wait();
    }

protected:
    void Run() override { m_control.RunThumbnailPass(); }

private:
    CKvSequenceThumbControl& m_control;
};

// The control -------------------------------------------------------------------------------------------------------

CKvSequenceThumbControl::CKvSequenceThumbControl(CKvWindowContainer* parent, const CKvRect& rect,
                                                 const SSequenceThumbOptions& options)
    : CKvWindow(parent, rect, CKvWindowFlags{}, "SequenceThumbControl"), m_options(options) {
    SetBackground(0xff202020u);
    m_cache = m_options.frameCache;
    if (!m_cache) {
        m_ownCache = std::make_unique<CKvFrameCache>(false, 2048, 1536);
        m_cache = m_ownCache.get();
    }
    m_thread = std::make_unique<CThumbnailThread>(*this);
    m_showThumbnails = CKvEnvironment::Instance().GetUserSettings().GetOrInitBool("Desktop.ShowThumbnails", true);
    if (!m_options.toolbar) m_listMode = true;

    double listExponent = kDefaultExponent, thumbsExponent = kDefaultExponent;
    if (m_options.toolbar && m_options.readSettings && m_options.settings) {
        listExponent = ClampExponent(m_options.settings->GetDouble("ThumbSizeInListMode", kDefaultExponent));
        thumbsExponent = ClampExponent(m_options.settings->GetDouble("ThumbSizeInThumbsMode", kDefaultExponent));
        m_aspect = m_options.settings->GetDouble("ThumbAspect", 2.0);
        m_listMode = m_options.settings->GetBool("DisplayMode", false);
    }
    if (!(m_aspect > 0.05 && m_aspect < 20)) m_aspect = 2.0;  // a stored aspect of 0 would divide by nothing
    m_listSize = static_cast<std::int32_t>(std::pow(kListBase, listExponent));
    m_thumbsSize = static_cast<std::int32_t>(std::pow(kThumbsBase, thumbsExponent));

    CKvWindowContainer* children = &GetChildren();
    m_scrollBar = new CKvScrollBar(children, {0, 0, 15, 100}, true, this);
    m_scrollBar->SetVisible(false);
    CKvButtonOptions refresh;
    refresh.iconName = "Refresh";
    refresh.visible = !m_options.singleColumn;
    refresh.commandTarget = this;
    m_refresh = new CKvButton(children, {0, 4, 40, 25}, refresh);
    if (m_options.toolbar) {
        CKvSliderOptions slider;
        slider.value = m_listMode ? listExponent : thumbsExponent;
        slider.defaultValue = kDefaultExponent;
        slider.rangeStart = kMinimumExponent;
        slider.rangeEnd = 10;
        slider.keyStep = 0.01;
        slider.name = Tr("$$$/Desktop/Slider/Thumbnail=Thumbnail Size");
        slider.commandTarget = this;
        m_slider = new CKvSlider(children, {65, 4, 215, 19}, slider);
        // The slider draws no caption of its own: its name comes up over it.
        m_slider->SetToolTip(slider.name);
        auto toggle = [&](const char* literal, bool checked, std::int32_t width) {
            CKvButtonOptions o;
            o.text = Tr(literal);
            o.toggle = true;
            o.commandTarget = this;
            auto* button = new CKvButton(children, {0, 9, width, 30}, o);
            button->SetChecked(checked, false);
            return button;
        };
        m_showThumbnailsToggle = toggle("$$$/Desktop/Buttons/ShowThumbnails=Show Thumbnails", m_showThumbnails, 125);
        m_displayLabel = new CKvLabel(children, {0, 19}, 0, 2, true, Tr("$$$/Desktop/Labels/Display=Display"));
        m_thumbnailsToggle = toggle("$$$/Desktop/Buttons/Thumbnails=Thumbnails", !m_listMode, 78);
        m_listToggle = toggle("$$$/Desktop/Buttons/List=List", m_listMode.load(), 78);
        m_sortedByLabel = new CKvLabel(children, {0, 19}, 0, 2, true, Tr("$$$/Desktop/Labels/Sorted=Sorted By"));
        for (int i = 0; i < 4; ++i) m_sortButtons[i] = toggle(kSortCaptions[i], i == 0, 120);
        CKvButtonOptions direction;
        direction.iconName = "ArrowUp";
        direction.commandTarget = this;
        m_directionButton = new CKvButton(children, {0, 9, 21, 30}, direction);
    }
    if (m_options.plusButton) {
        CKvButtonOptions plus;
        plus.iconName = m_options.plusPlays ? "ArrowRight" : "LayerAdd";
        plus.visible = false;
        plus.commandTarget = this;
        m_plusButton = new CKvButton(children, {0, 0, 17, 17}, plus);
        m_plusButton->SetToolTip(Tr(m_options.plusPlays
                                        ? "$$$/Desktop/Buttons/SpoolviewPlus/Tooltip=Play in Spoolview"
                                        : "$$$/Desktop/Buttons/Plus/Tooltip=Insert after selected clip"));
    }
    m_menu = new CKvPopupMenu(children, false, this);
    m_menu->SetVisible(false);
    ReadMenuFile();
    Layout();
}

CKvSequenceThumbControl::~CKvSequenceThumbControl() {
    if (HasUIHost()) {
        GetWindowTimers().KillTimer(this, kRestartTimer);
        GetWindowTimers().KillTimer(this, kDeliveryTimer);
    }
    if (m_options.toolbar) WriteSettings();
    Clear();
    m_thread.reset();
}

void CKvSequenceThumbControl::ReadMenuFile() {
    m_menuSet = std::make_unique<CKvMenuSet>();
    const CKvString path = m_options.menuFile.IsEmpty()
                               ? CKvEnvironment::Instance().GetResourcePath() + "DesktopRightClickMenu.xml"
                               : m_options.menuFile;
    bool read = false;
    try {
        read = m_menuSet->ReadFile(path);
    } catch (const CKvXMLParseError& error) {
        CKvEnvironment::Instance().GetLogger().Log("Desktop", "The menu file %s is not well formed: %s", path.GetText(),
                                                   error.ToText().GetText());
        return;
    }
    // Without it the list still works; a right click just opens nothing.
    if (!read || !m_menuSet->FindMenu(CKvString(kMenuName)))
        CKvEnvironment::Instance().GetLogger().Log("Desktop", "The menu file %s gives no menu %s", path.GetText(),
                                                   kMenuName);
}

void CKvSequenceThumbControl::WriteSettings() {
    if (!m_options.settings || !m_slider) return;
    const double current = m_slider->GetValue();
    const double listExponent = m_listMode ? current : std::log(std::max(m_listSize, 1)) / std::log(kListBase);
    const double thumbsExponent = m_listMode ? std::log(std::max(m_thumbsSize, 1)) / std::log(kThumbsBase) : current;
    m_options.settings->Set("ThumbSizeInListMode", listExponent);
    m_options.settings->Set("ThumbSizeInThumbsMode", thumbsExponent);
    m_options.settings->Set("DisplayMode", m_listMode.load());
}

// Items -------------------------------------------------------------------------------------------------------------

void CKvSequenceThumbControl::SetSequences(CKvFrameSequencer* sequencer, const CKvString& wildcard) {
    std::vector<CKvReel*> reels;
    if (sequencer) {
        for (const CKvString& name : sequencer->GetReelNamesSorted()) {
            if (CKvReel* reel = sequencer->FindReel(name)) reels.push_back(reel);
        }
    }
    if (!sequencer) {
        m_busy = true;
        Clear();
        m_busy = false;
        Layout();
        return;
    }
    SetReels(reels, wildcard);
}

void CKvSequenceThumbControl::SetReels(const std::vector<CKvReel*>& reels, const CKvString& wildcard) {
    m_busy = true;
    if (CKvEventQueue* queue = GetQueue(); queue && queue->GetDragPayload()) queue->CancelDrag();
    Clear();
    // Read once per fill: the Options page's boxes apply from the next scan.
    const CKvThumbnail::SSettings settings = CKvThumbnail::SSettings::FromUserSettings();
    {
        std::lock_guard lock(m_mutex);
        for (CKvReel* reel : reels) {
            (void)reel->SetLocking(true);
            m_allItems.push_back(std::make_unique<CKvSequenceThumbItem>(reel, *this, settings));
        }
        m_columnDataReady = false;
        SortLocked();
    }
    m_busy = false;
    ApplyFilter(wildcard);
}

bool CKvSequenceThumbControl::Matches(const CKvSequenceThumbItem& item, const CKvString& wildcard) const {
    CKvReel& reel = *item.GetReel();
    const CKvString& path = reel.GetSequenceCount() == 1 ? reel.GetFirstSequence().GetPath() : reel.GetPath();
    return GetFileName(path).MatchesWildcards(wildcard);
}

void CKvSequenceThumbControl::ApplyFilter(const CKvString& wildcard) {
    StopThumbnails();
    {
        std::lock_guard lock(m_mutex);
        m_wildcard = wildcard.IsEmpty() ? CKvString("*.*") : wildcard;
        m_displayed.clear();
        m_scrubItem = m_hovered = m_menuItem = nullptr;
        m_firstVisible = 0;
        m_scrollBar->SetPosition(0, false);
        if (m_plusButton) m_plusButton->SetVisible(false);
        for (const auto& item : m_allItems) {
            if (Matches(*item, m_wildcard)) m_displayed.push_back(item.get());
        }
        if (m_selected >= static_cast<std::int32_t>(m_displayed.size())) m_selected = 0;
    }
    Layout();
    // The pass starts at once, not after the calm that a layout waits for: the items know their size now.
    GetWindowTimers().KillTimer(this, kRestartTimer);
    StartThumbnails();
}

void CKvSequenceThumbControl::Clear() {
    StopThumbnails();
    std::lock_guard lock(m_mutex);
    m_displayed.clear();
    m_allItems.clear();
    m_rows = m_columns = 0;
    m_firstVisible = 0;
    m_selected = 0;
    m_scrubItem = m_hovered = m_menuItem = nullptr;
    if (m_plusButton) m_plusButton->SetVisible(false);
}

std::size_t CKvSequenceThumbControl::GetItemCount() const {
    std::lock_guard lock(m_mutex);
    return m_allItems.size();
}

std::size_t CKvSequenceThumbControl::GetDisplayedCount() const {
    std::lock_guard lock(m_mutex);
    return m_displayed.size();
}

CKvSequenceThumbItem* CKvSequenceThumbControl::GetDisplayedItem(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return index < m_displayed.size() ? m_displayed[index] : nullptr;
}

std::int32_t CKvSequenceThumbControl::GetSelectedIndex() const {
    std::lock_guard lock(m_mutex);
    return m_selected;
}

CKvSequenceThumbItem* CKvSequenceThumbControl::GetHoveredItem() const {
    std::lock_guard lock(m_mutex);
    return m_hovered;
}

// Sorting -----------------------------------------------------------------------------------------------------------

ESequenceSortKey CKvSequenceThumbControl::GetEffectiveSortKey() const {
    const ESequenceSortKey column = m_options.toolbar ? m_sortColumn.load() : ESequenceSortKey::FileName;
    if (m_columnDataReady) {
        if (column == ESequenceSortKey::Resolution && !m_thumbnailsDone) return ESequenceSortKey::FileName;
        return column;
    }
    return column == ESequenceSortKey::Modified ? column : ESequenceSortKey::FileName;
}

void CKvSequenceThumbControl::SortLocked() {
    const ESequenceSortKey key = GetEffectiveSortKey();
    const bool descending = m_descending;
    struct SSortKey {
        CKvString text;
        std::int64_t number = 0;  // the modification time, or the first frame that breaks a tie of names
    };
    const auto keyOf = [key](const CKvSequenceThumbItem& item) {
        CKvReel& reel = *item.GetReel();
        if (key == ESequenceSortKey::Modified) return SSortKey{CKvString(), reel.GetLatestModificationTime()};
        if (key == ESequenceSortKey::FileName) return SSortKey{item.GetFileName(), reel.GetFirstFrameNumber()};
        return SSortKey{item.GetColumnText(static_cast<std::int32_t>(key)), 0};
    };
    const auto compareNumbers = [](std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); };
    SortByKeys(m_allItems, keyOf, [&](const SSortKey& a, const SSortKey& b) {
        int order = key == ESequenceSortKey::Modified ? compareNumbers(a.number, b.number)
                                                      : a.text.Compare(b.text, EStringCompare::NoCase, true);
        if (order == 0 && key == ESequenceSortKey::FileName) order = compareNumbers(a.number, b.number);
        return descending ? order > 0 : order < 0;
    });
    // The items shown keep the order of all items.
    const std::unordered_set<const CKvSequenceThumbItem*> shown(m_displayed.begin(), m_displayed.end());
    m_displayed.clear();
    for (const auto& item : m_allItems) {
        if (shown.contains(item.get())) m_displayed.push_back(item.get());
    }
    m_fullRepaint = true;
}

void CKvSequenceThumbControl::SortFromThread() {
    {
        std::lock_guard lock(m_mutex);
        SortLocked();
    }
    m_delivered = true;  // the delivery timer repaints, on the main thread
}

void CKvSequenceThumbControl::Sort() {
    {
        std::lock_guard lock(m_mutex);
        SortLocked();
    }
    Invalidate();
}

void CKvSequenceThumbControl::SetSortColumn(ESequenceSortKey key) {
    if (key == m_sortColumn) return;
    if (m_sortButtons[0]) {
        m_sortButtons[static_cast<int>(m_sortColumn.load())]->SetChecked(false, false);
        m_sortButtons[static_cast<int>(key)]->SetChecked(true, false);
    }
    m_sortColumn = key;
    Sort();
}

void CKvSequenceThumbControl::SetDescending(bool descending) {
    m_descending = descending;
    if (m_directionButton) m_directionButton->SetIcon(descending ? "ArrowDown" : "ArrowUp");
    Sort();
}

void CKvSequenceThumbControl::FlipDirection() {
    SetDescending(!m_descending);
}

void CKvSequenceThumbControl::SetListMode(bool listMode) {
    if (listMode == m_listMode) return;
    if (m_slider) {
        // Each mode keeps its own size: the slider shows the exponent of the mode being entered.
        const double size = listMode ? m_listSize : m_thumbsSize;
        m_slider->SetValue(std::log(std::max(size, 1.0)) / std::log(listMode ? kListBase : kThumbsBase), false, true);
    }
    m_listMode = listMode;
    if (m_thumbnailsToggle) m_thumbnailsToggle->SetChecked(!listMode, false);
    if (m_listToggle) m_listToggle->SetChecked(listMode, false);
    Layout();
}

// The thumbnail thread ----------------------------------------------------------------------------------------------

void CKvSequenceThumbControl::RequestThumbnails() {
    if (m_busy) return;
    m_stopThumbnails = false;
    (void)m_thread->Trigger();
    WatchDeliveries();
}

void CKvSequenceThumbControl::RequestStopThumbnails() {
    m_stopThumbnails = true;
    m_thread->RequestStop();
}

void CKvSequenceThumbControl::StopThumbnails() {
    RequestStopThumbnails();
    // Bounded by the frame wait: a pass checks the stop flag at least every few tens of milliseconds.
    m_thread->Wait();
}

void CKvSequenceThumbControl::StartThumbnails() {
    m_stopThumbnails = false;
    (void)m_thread->Start();
    WatchDeliveries();
}

void CKvSequenceThumbControl::WatchDeliveries() {
    // Re-arming would move the next look further off: a scrub triggers the thread on every move.
    if (HasUIHost() && !GetWindowTimers().HasTimer(this, kDeliveryTimer))
        GetWindowTimers().SetTimer(this, kDeliveryTimer, kDeliveryPeriod);
}

void CKvSequenceThumbControl::RestartThumbnails() {
    RequestStopThumbnails();
    if (!HasUIHost()) return;
    GetWindowTimers().KillTimer(this, kRestartTimer);
    GetWindowTimers().SetTimer(this, kRestartTimer, 0.5);
}

void CKvSequenceThumbControl::RunThumbnailPass() {
    auto stopped = [this] { return m_stopThumbnails.load() || m_thread->IsStopRequested(); };
    auto itemAt = [this](std::size_t index) -> CKvSequenceThumbItem* {
        std::lock_guard lock(m_mutex);
        return index < m_displayed.size() ? m_displayed[index] : nullptr;
    };
    auto visibleRange = [this](std::size_t& first, std::size_t& last) {
        std::lock_guard lock(m_mutex);
        first = static_cast<std::size_t>(std::max(0, m_firstVisible));
        last = std::min(m_displayed.size(), first + static_cast<std::size_t>(std::max(1, m_rows * m_columns)));
    };
    if (GetDisplayedCount() == 0) return;
    bool pending = false;

    // The list's columns read time codes from the files' headers: once, before the pictures.
    if (m_listMode && !m_columnDataReady) {
        for (std::size_t i = 0; CKvSequenceThumbItem* item = itemAt(i); ++i) {
            if (stopped()) return;
            if (!item->GetReel()->AreTimeCodesScanned()) item->GetReel()->ScanTimeCodes();
            item->repaintPending = true;
        }
        m_columnDataReady = true;
        m_delivered = true;
        if (m_sortColumn != ESequenceSortKey::FileName) SortFromThread();
    }
    const std::atomic<bool>& stop = m_stopThumbnails;
    // Each picture remembers the file it came from. `Update` reads the reel's time codes before it fetches, so the
    // file is taken after it; a scrub meanwhile leaves the item dirty, and its next picture corrects the file.
    // True when a new picture came; the caller says whether the window must be drawn for it.
    auto deliver = [&](CKvSequenceThumbItem& item, bool keepSize) {
        const auto result = item.Update(keepSize, *m_cache, 0, 0, kFrameWait, &stop);
        if (result == CKvThumbnail::EUpdate::Pending) pending = true;
        if (result != CKvThumbnail::EUpdate::Updated) return false;
        item.SetPictureFile(item.GetCurrentFrameFilePath());
        item.repaintPending = true;
        return true;
    };
    auto deliverShown = [&](CKvSequenceThumbItem& item, bool keepSize) {
        if (deliver(item, keepSize)) m_delivered = true;
    };
    // Over the visible items, the range taken again after each: a scroll meanwhile moves it.
    auto overVisible = [&](const std::function<void(CKvSequenceThumbItem&)>& step) {
        std::size_t first = 0, last = 0;
        visibleRange(first, last);
        for (std::size_t i = first; i < last; ++i) {
            if (stopped()) return false;
            CKvSequenceThumbItem* item = itemAt(i);
            if (!item) break;
            step(*item);
            visibleRange(first, last);
        }
        return true;
    };
    // The visible items' frames are asked for at once, in screen order, so that the cache's loaders decode them
    // side by side while the pass below takes them one by one.
    {
        std::size_t first = 0, last = 0;
        visibleRange(first, last);
        std::int32_t priority = 0;
        for (std::size_t i = first; i < last; ++i) {
            CKvSequenceThumbItem* item = itemAt(i);
            if (!item || item->HasPicture()) continue;
            const CKvString key = item->GetWantedFrameKey();
            if (key.IsEmpty()) continue;
            if (priority == 0 && (m_options.cacheRounds || m_ownCache)) m_cache->NextRound();
            (void)m_cache->Request(key, priority++, kNoCachePosition, nullptr);
        }
    }
    // Visible items first: missing pictures at the size they have, then at the size they are drawn.
    for (const bool keepSize : {true, false}) {
        if (!overVisible([&](CKvSequenceThumbItem& item) { deliverShown(item, keepSize); })) return;
    }
    // A picture whose file is no longer the one its frame names (the reel's time codes were read again and order
    // its files otherwise than their frame numbers) is fetched again.
    const bool rechecked = overVisible([&](CKvSequenceThumbItem& item) {
        if (!item.ShowsOtherFile()) return;
        item.CKvThumbnail::Invalidate();  // not the item's own: that would wake this thread again
        deliverShown(item, false);
    });
    if (!rechecked) return;
    // Then the rest of the list, so that scrolling finds pictures ready. A picture off the screen is drawn when the
    // list scrolls to it: the window is drawn again only for one that shows. The picture is in place before the
    // range is read, so a scroll meanwhile draws it either way.
    for (std::size_t i = 0; CKvSequenceThumbItem* item = itemAt(i); ++i) {
        if (stopped()) return;
        if (!deliver(*item, false)) continue;
        std::size_t first = 0, last = 0;
        visibleRange(first, last);
        if (i >= first && i < last) m_delivered = true;
    }
    m_thumbnailsDone = true;
    m_pending = pending;
    if (m_sortColumn == ESequenceSortKey::Resolution) SortFromThread();
}

// Timers and scrolling ----------------------------------------------------------------------------------------------

void CKvSequenceThumbControl::OnTimer(std::int32_t id) {
    if (id == kRestartTimer) {
        GetWindowTimers().KillTimer(this, kRestartTimer);
        m_stopThumbnails = false;
        if (!m_thread->IsRunning())
            (void)m_thread->Start();
        else
            (void)m_thread->Trigger();
        WatchDeliveries();
        return;
    }
    if (id == kDeliveryTimer) {
        // Read before the deliveries: a pass that has ended by now has set everything it will set.
        const bool passEnded = !m_thread->IsRunning();
        // The thread never touches the window: what it delivered is drawn from here, on the main thread.
        if (m_delivered.exchange(false)) CKvWindow::Invalidate();
        if (m_pending.exchange(false) && passEnded) RestartThumbnails();
        // A resting list keeps no timer: the next start or trigger arms it again.
        if (passEnded) GetWindowTimers().KillTimer(this, kDeliveryTimer);
    }
}

void CKvSequenceThumbControl::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar != m_scrollBar) return;
    {
        std::lock_guard lock(m_mutex);
        m_firstVisible = static_cast<std::int32_t>(m_scrollBar->GetPosition()) * std::max(1, m_columns);
    }
    RestartThumbnails();
    m_fullRepaint = true;
    CKvWindow::Invalidate();
}

void CKvSequenceThumbControl::Invalidate() {
    m_fullRepaint = true;
    CKvWindow::Invalidate();
}

void CKvSequenceThumbControl::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    if (oldRect.Width() != newRect.Width() || oldRect.Height() != newRect.Height()) Layout();
}

void CKvSequenceThumbControl::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) RequestStopThumbnails();
}

void CKvSequenceThumbControl::OnFocusIn() {
    Invalidate();
}

void CKvSequenceThumbControl::OnFocusOut() {
    Invalidate();
}

// Layout ------------------------------------------------------------------------------------------------------------

std::int32_t CKvSequenceThumbControl::GetCellWidth() const {
    return std::max(1, m_listMode ? m_listSize : m_thumbsSize);
}

void CKvSequenceThumbControl::Layout() {
    const std::int32_t w = Width(), h = Height();
    std::lock_guard lock(m_mutex);
    const auto count = static_cast<std::int32_t>(m_displayed.size());
    const auto lastVisible = [&] { return std::min(m_firstVisible + m_rows * m_columns - 1, count - 1); };
    const bool selectionWasVisible = m_selected >= m_firstVisible && m_selected <= lastVisible();

    std::int32_t listTop = 0;
    if (m_options.toolbar) {
        m_slider->SetGeometry({65, 4, 215, 19}, false);
        m_showThumbnailsToggle->SetGeometry({240, 9, 365, 30}, false);
        std::int32_t x = 365 + 25;
        m_displayLabel->AlignToRect({x, 9, x + 1, 30});
        x = m_displayLabel->GetRect().right + 7;
        m_thumbnailsToggle->SetGeometry({x, 9, x + 78, 30}, false);
        m_listToggle->SetGeometry({x + 78, 9, x + 156, 30}, false);
        x += 156 + 25;
        const bool wide = w > 1099;
        m_sortedByLabel->AlignToRect({x, 9, x + 1, 30});
        m_sortedByLabel->SetVisible(wide);
        x = m_sortedByLabel->GetRect().right + 7;
        for (CKvButton* button : m_sortButtons) {
            button->SetGeometry({x, 9, x + 120, 30}, false);
            button->SetVisible(wide);
            x += 120;
        }
        m_directionButton->SetGeometry({x, 9, x + 21, 30}, false);
        m_directionButton->SetVisible(wide);
        listTop = 30 + 15;
        const double exponent = m_slider->GetValue();
        (m_listMode ? m_listSize : m_thumbsSize) =
            static_cast<std::int32_t>(std::pow(m_listMode ? kListBase : kThumbsBase, exponent));
    } else {
        m_listSize = 42;
        m_thumbsSize = 128;
    }
    m_refresh->SetGeometry({0, 4, 40, 25}, false);
    m_listArea = {9, listTop + 20, w - 35, h - 20};
    m_scrollBar->SetGeometry({w - 25, m_listArea.top, w - 10, m_listArea.bottom}, false);

    std::int32_t& size = m_listMode ? m_listSize : m_thumbsSize;
    std::int32_t s = std::max(size, 1);
    std::int32_t c = std::max(static_cast<std::int32_t>(s / m_aspect), 1);
    if (m_listArea.Width() > 0 && m_listArea.Height() > 0 && (s > m_listArea.Width() || c > m_listArea.Height())) {
        const CKvRect fitted = CKvThumbnail::FitInto(s, c, m_listArea);
        s = std::max(fitted.Width(), 1);
        c = std::max(fitted.Height(), 1);
        size = s;
        m_aspect = static_cast<double>(s) / c;
    }
    m_columns = m_listMode ? 1 : std::max(1, m_listArea.Width() / s);
    m_rows = std::max(1, (m_listArea.Height() - (m_listMode ? 21 : 0)) / c);
    const std::int32_t page = m_rows * m_columns;
    if (count > page) {
        if (m_firstVisible + page > count) m_firstVisible = count - page;
        m_firstVisible -= m_firstVisible % m_columns;
        m_scrollBar->SetVisible(true);
        m_scrollBar->SetSteps(1, static_cast<std::uint64_t>(m_rows));
        m_scrollBar->SetRange(static_cast<std::uint64_t>((count + m_columns - 1) / m_columns),
                              static_cast<std::uint64_t>(m_rows));
        m_scrollBar->SetPosition(static_cast<std::uint64_t>(m_firstVisible / m_columns), false);
    } else {
        m_scrollBar->SetVisible(false);
        m_firstVisible = 0;
        m_scrollBar->SetPosition(0, false);
    }
    if (selectionWasVisible && count > 0 && !(m_selected >= m_firstVisible && m_selected <= lastVisible())) {
        // Keep the selection in view: scroll by whole rows towards it.
        const std::int32_t n = m_columns, r = m_rows, sel = m_selected;
        std::int32_t& f = m_firstVisible;
        if (sel < f)
            f -= n * ((f - sel) / n + 1);
        else
            f += n * ((sel - n * r - f) / n + 1);
        if (!(sel >= f && sel <= lastVisible())) f = sel - sel % n;
        f = std::clamp(f, 0, std::max(0, count - 1));
        m_scrollBar->SetPosition(static_cast<std::uint64_t>(f / n), false);
    }
    // The size each picture will be drawn at, so that the thumbnail thread fetches the right one before the
    // first paint: the cell less its frame and, in tiles, the label below the picture.
    const std::int32_t rowHeight = m_rows == 1 ? m_listArea.Height() - (m_listMode ? 21 : 0) : c;
    for (CKvSequenceThumbItem* item : m_displayed) {
        if (m_listMode) {
            item->SetWantedSize(static_cast<std::int32_t>(std::lround(double(s) * (rowHeight - 8) / c)), rowHeight - 8);
        } else {
            const std::int32_t label = TileLabelHeight({0, 0, s, rowHeight}, item->GetReel()->GetKind(),
                                                       item->HasPicture() && m_showThumbnails);
            item->SetWantedSize(s - 8, rowHeight - 8 - label);
        }
    }
    RestartThumbnails();
    m_fullRepaint = true;
    CKvWindow::Invalidate();
}

CKvRect CKvSequenceThumbControl::GetCellRect(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    if (index >= m_displayed.size()) return {};
    return m_displayed[index]->GetRect();
}

CKvString CKvSequenceThumbControl::GetToolTip(const CKvPoint& point) const {
    (void)point;
    // The name would cover the rows of the right-click menu that opened over the item.
    if (m_menu->GetList().IsVisible()) return CKvString();
    std::lock_guard lock(m_mutex);
    return m_hovered ? m_hovered->GetDisplayName() : CKvString();
}
