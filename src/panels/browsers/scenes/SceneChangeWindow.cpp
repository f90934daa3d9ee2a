#include "panels/browsers/scenes/SceneChangeWindow.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/Thread.h"
#include "core/TimeCode.h"
#include "imaging/ImageResampler.h"
#include "imaging/RenderQuality.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "panels/browsers/scenes/SceneCutEditor.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// Painter colours, 0xAABBGGRR.
constexpr std::uint32_t kBackground = 0xFF2D2D2Du;
constexpr std::uint32_t kFrame = 0xFF6A6A6Au;
constexpr std::uint32_t kGraphFill = 0xFF202020u;
constexpr std::uint32_t kCurrentColumn = 0xFF303030u;
constexpr std::uint32_t kCutBar = 0xFF0064A0u;  // amber
constexpr std::uint32_t kBar = 0xFF808080u;
constexpr std::uint32_t kThreshold = 0xFFA06400u;  // blue
constexpr std::uint32_t kCurrentCutBar = 0xFF28A0FFu;
constexpr std::uint32_t kCurrentBar = 0xFFDCDCDCu;
constexpr std::uint32_t kCurrentThreshold = 0xFFFFA028u;
constexpr std::uint32_t kPictureFill = 0xFF000000u;

constexpr std::int32_t kPictureTimer = 1;
constexpr double kPictureInterval = 0.1;  // seconds between looks for a picture the cache is loading
constexpr std::int32_t kDialogWidth = 300;

constexpr std::int32_t kNoCut = -1;

}  // namespace

/// Runs one detection over the window's reel. The window outlives it: its destructor stops and joins the thread.
class CKvSceneChangeWindow::CScanThread final : public CKvThread, private IKvProgress {
public:
    CScanThread(CKvSceneChangeWindow& window, IKvFrameCache& cache)
        : CKvThread("SceneChangeDetectWindow"), m_window(window), m_cache(cache) {}
    ~CScanThread() override {
        RequestStop();
        (void)Wait();
    }
    CScanThread(const CScanThread&) = delete;
    CScanThread& operator=(const CScanThread&) = delete;

    /// `asset` and `progress` stay valid until the result is posted.
    [[nodiscard]] bool Start(CKvAsset& asset, IKvProgress& progress, CKvEventQueue* queue) {
        m_asset = &asset;
        m_progress = &progress;
        m_queue = queue;
        return CKvThread::Start();
    }

private:
    void Run() override {
        const bool done = m_asset->DetectSceneChanges(m_cache, this, true);
        if (m_queue != nullptr && !IsStopRequested())
            m_queue->PostEvent(std::make_unique<CKvDialogResultEvent>(&m_window, done ? kScanDone : kScanFailed,
                                                                      CKvString(), CKvString()));
    }
    void SetText(const CKvString& text) override { m_progress->SetText(text); }
    void SetProgress(double fraction) override { m_progress->SetProgress(fraction); }
    [[nodiscard]] bool IsAborted() override { return IsStopRequested() || m_progress->IsAborted(); }

    CKvSceneChangeWindow& m_window;
    IKvFrameCache& m_cache;
    CKvAsset* m_asset = nullptr;
    IKvProgress* m_progress = nullptr;
    CKvEventQueue* m_queue = nullptr;
};

CKvSceneChangeWindow::CKvSceneChangeWindow(CKvWindowContainer* parent, const CKvRect& rect, IKvFrameCache& cache,
                                           IKvSceneCutEditor* editor, CKvEventTarget* notify)
    : CKvWindow(parent, rect, {.visible = false}, CKvString("SceneChangeWindow")),
      m_cache(cache),
      m_editor(editor),
      m_notify(notify),
      m_frameRate(editor != nullptr ? editor->GetFrameRate() : 24.0) {
    SetMovable(true);
    SetBackground(kBackground);
    CKvWindowContainer* children = &GetChildren();
    const auto button = [&](const char* text, const char* icon, const char* name, bool visible) {
        CKvButtonOptions options;
        options.visible = visible;
        if (text != nullptr) options.text = Tr(text);
        if (icon != nullptr) options.iconName = CKvString(icon);
        options.name = CKvString(name);
        options.commandTarget = this;
        return new CKvButton(children, {0, 0, 21, 21}, options);
    };
    m_rescan = button("$$$/SceneChangeWindow/Buttons/RescanClip=Rescan Clip", nullptr, "Rescan", true);
    m_close = button("$$$/SceneChangeWindow/Buttons/Close=Close", nullptr, "Close", true);
    m_split = button("$$$/SceneChangeWindow/Buttons/Split=Split into Clips", nullptr, "Split", true);
    m_keyframes = button("$$$/SceneChangeWindow/Buttons/Keyframes=Add Keyframes to Clip", nullptr, "Keyframes", true);
    m_reset = button("$$$/SceneChangeWindow/Buttons/ResetManual=Reset Manual Changes", nullptr, "Reset", false);
    m_cutBox = new CKvCheckButton(children, {0, 0, 21, 21}, true,
                                  Tr("$$$/SceneChangeWindow/Checkboxes/ThisFrame=This frame is a scene change"), false,
                                  0, CKvString("ThisFrame"), this);
    m_scrollBar = new CKvScrollBar(children, {0, 0, 21, CKvScrollBar::kThickness}, false, this);
    m_previousFrame = button(nullptr, "ArrowLeft", "PreviousFrame", true);
    m_nextFrame = button(nullptr, "ArrowRight", "NextFrame", true);
    m_previousCut = button(nullptr, "SceneChangePrevious", "PreviousCut", true);
    m_nextCut = button(nullptr, "SceneChangeNext", "NextCut", true);
    m_frameBox = new CKvEditBox(children, {0, 0, 21, 21},
                                {.text = CKvString("0"), .name = CKvString("Frame"), .listener = this});
    // 4.0 at the left end: moving right lowers the factor and finds more cuts.
    m_sensitivity = new CKvSlider(children, {0, 0, 21, 21},
                                  {.value = 2.0,
                                   .defaultValue = 2.0,
                                   .rangeStart = 4.0,
                                   .rangeEnd = 1.25,
                                   .keyStep = 0.1,
                                   .name = CKvString("Sensitivity"),
                                   .commandTarget = this});
    m_sensitivity->SetEditLimits(true, true);
    OnSizeChanged(Height());
}

CKvSceneChangeWindow::~CKvSceneChangeWindow() {
    m_thread.reset();  // the scan reads the asset and the progress box
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kPictureTimer);
    // Changes made since the last write are not lost with the window.
    if (m_unsaved && Asset() != nullptr) (void)Asset()->SaveSceneChanges();
}

CKvAsset* CKvSceneChangeWindow::Asset() const {
    return m_reel ? m_reel->GetAsset() : nullptr;
}

std::int32_t CKvSceneChangeWindow::FrameCount() const {
    const CKvAsset* asset = Asset();
    if (asset == nullptr) return 0;
    const std::int32_t count = asset->GetFrameCount();
    return count == CKvAsset::kUnlimited ? 0 : std::max(count, 0);
}

bool CKvSceneChangeWindow::IsScanning() const {
    return m_thread && m_thread->IsRunning();
}

void CKvSceneChangeWindow::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    const std::int32_t w = Width(), h = Height();
    m_thumbnail = {16, 16, 256, 196};
    m_graph = {272, 16, std::max(273, w - 16), 196};
    const std::int32_t r = m_graph.right;
    const std::int32_t c = (m_graph.left + m_graph.right) / 2;
    m_scrollBar->SetGeometry({272, 196, r, 211}, true);
    m_cutBox->SetGeometry({16, 200, 256, 217}, true);
    m_sensitivity->SetGeometry({c - 110, 215, c + 110, 236}, true);
    m_reset->SetGeometry({c - 110, 225, c + 110, 246}, true);
    m_previousFrame->SetGeometry({16, 225, 46, 246}, true);
    m_previousCut->SetGeometry({46, 225, 76, 246}, true);
    m_frameBox->SetGeometry({76, 225, 196, 246}, true);
    m_nextCut->SetGeometry({196, 225, 226, 246}, true);
    m_nextFrame->SetGeometry({226, 225, 256, 246}, true);
    m_rescan->SetGeometry({272, h - 36, 442, h - 15}, true);
    m_split->SetGeometry({r - 390, h - 36, r - 250, h - 15}, true);
    m_keyframes->SetGeometry({r - 250, h - 36, r - 60, h - 15}, true);
    m_close->SetGeometry({r - 60, h - 36, r, h - 15}, true);
}

void CKvSceneChangeWindow::SetReel(CKvTimelineReel* reel) {
    if (IsScanning()) return;  // the modal progress box keeps the user away; a program call waits its turn
    m_reel = CKvRef<CKvTimelineReel>::Retain(reel);
    m_unsaved = false;
    m_picture.reset();
    m_pictureFrame = -1;
    if (reel == nullptr) return;
    // The window's changes go to a private asset, and so does the scan's file.
    CKvAsset* asset = m_reel->MakeAssetUnique();

    const std::int64_t needed = std::int64_t{FrameCount()} * kBarPitch;
    m_scrollBar->SetPosition(0, false);
    if (needed > m_graph.Width()) {
        m_scrollBar->SetRange(static_cast<std::uint64_t>(needed), static_cast<std::uint64_t>(m_graph.Width()));
        m_scrollBar->SetVisible(true);
    } else {
        m_scrollBar->SetRange(1, 1);
        m_scrollBar->SetVisible(false);
    }
    (void)asset->LoadSceneChanges();
    (void)asset->PrepareThresholds();
    m_sensitivity->SetValue(asset->GetSceneThresholdFactor(), false, true);
    ShowEditedByHand(asset->IsSceneEditedByHand());
    m_current = 0;

    CKvRect placed = GetRect();
    if (HasUIHost()) {
        const CKvRect view = GetUIHost().GetViewRect(false);
        placed.Align((view.left + view.right) / 2, (view.top + view.bottom) / 2, 2, 2);
        SetGeometry(placed, true);
    }
    SetVisible(true);
    SetModal(true);
    UpdateCurrentFrame();

    const CKvString& path = asset->GetSceneChangesPath();
    if (!path.IsEmpty() && FileExists(path, false)) return;
    if (CKvEventQueue* queue = GetQueue())
        queue->PostEvent(std::make_unique<CKvDialogResultEvent>(this, EDialogResult::Rescan, CKvString(), CKvString()));
}

void CKvSceneChangeWindow::ShowEditedByHand(bool edited) {
    m_reset->SetVisible(edited);
    m_sensitivity->SetVisible(!edited);
}

void CKvSceneChangeWindow::SelectFrame(std::uint32_t index) {
    if (static_cast<std::int64_t>(index) >= FrameCount() || index == m_current) return;
    m_current = index;
    UpdateCurrentFrame();
}

void CKvSceneChangeWindow::UpdateCurrentFrame() {
    CKvAsset* asset = Asset();
    if (asset == nullptr) return;
    const auto current = static_cast<std::int32_t>(m_current);
    m_frameBox->SetText(CKvString::FromInt(asset->IndexToFrameNumber(current)), false);
    m_cutBox->SetChecked(asset->IsCut(current), false);
    const auto position = static_cast<std::int64_t>(m_scrollBar->GetPosition());
    const std::int64_t x = std::int64_t{current} * kBarPitch;
    if (x < position) {
        m_scrollBar->SetPosition(static_cast<std::uint64_t>(x), true);
    } else if (m_graph.Width() + position < x + kBarPitch) {
        m_scrollBar->SetPosition(static_cast<std::uint64_t>(x + kBarPitch - m_graph.Width()), true);
    }
    Invalidate();
}

void CKvSceneChangeWindow::Close() {
    SaveChanges();
    EndModal();
    SetVisible(false);
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kPictureTimer);
    if (CKvAsset* asset = Asset()) asset->ClearSceneData();
    m_picture.reset();
    m_pictureFrame = -1;
}

void CKvSceneChangeWindow::SaveChanges() {
    CKvAsset* asset = Asset();
    if (!m_unsaved || asset == nullptr) return;
    if (asset->SaveSceneChanges()) {
        m_unsaved = false;
        return;
    }
    ShowSaveError(false);
}

void CKvSceneChangeWindow::ShowSaveError(bool afterScan) {
    m_saveAfterScan = afterScan;
    GetChildren().GetRoot().ShowMessageDialog(
        this, Tr("$$$/SceneChangeWindow/DialogWindow/Title/ErrorSaving=Error Saving Scene Change Data"),
        Tr("$$$/SceneChangeWindow/DialogWindow/Label/CouldNotSaveData=Scene change data could not be saved.\nPlease "
           "make sure you have write access to the directory where this reel is located."),
        EDialogButton::Retry | EDialogButton::Close, kDialogWidth);
}

void CKvSceneChangeWindow::StartScan() {
    CKvAsset* asset = Asset();
    if (asset == nullptr || IsScanning()) return;
    m_thread.reset();  // the last run has ended; its thread is joined here
    m_progress = std::make_unique<CKvProgressDialog>(
        &GetChildren().GetRoot(), Tr("$$$/SceneChangeWindow/ProgressBar/Title/Scanning=Scanning Reel"),
        Tr("$$$/SceneChangeWindow/ProgressBar/Label/PleaseWait=Please wait while the reel is being scanned..."),
        Tr("$$$/SceneChangeWindow/ProgressBar/Button/Abort=Abort"));
    m_progress->SetProgress(0.0);
    m_progress->SetText(CKvString());
    m_progress->SetVisible(true);
    m_progress->SetModal(true);
    m_thread = std::make_unique<CScanThread>(*this, m_cache);
    if (!m_thread->Start(*asset, *m_progress, GetQueue())) {
        m_thread.reset();
        OnScanFinished();
    }
}

void CKvSceneChangeWindow::OnScanFinished() {
    if (m_thread) (void)m_thread->Wait();
    if (m_progress) {
        m_progress->EndModal();
        m_progress.reset();
    }
    ShowEditedByHand(false);
    if (CKvAsset* asset = Asset()) m_sensitivity->SetValue(asset->GetSceneThresholdFactor(), false, true);
    if (IsVisible()) SetModal(true);
    m_picture.reset();
    m_pictureFrame = -1;
    UpdateCurrentFrame();
}

void CKvSceneChangeWindow::AskToRescan() {
    CKvAsset* asset = Asset();
    if (asset == nullptr) return;
    if (asset->IsSceneEditedByHand()) {
        GetChildren().GetRoot().ShowMessageDialog(
            this, Tr("$$$/SceneChangeWindow/DialogWindow/Title/Warning=Warning"),
            Tr("$$$/SceneChangeWindow/DialogWindow/Label/SceneChangeData=The scene change data of this reel has been "
               "modified manually.\nThese changes will be lost if the reel is rescanned."),
            EDialogButton::Rescan | EDialogButton::Cancel, kDialogWidth);
        return;
    }
    StartScan();
}

void CKvSceneChangeWindow::SplitSelectedClip() {
    if (m_editor != nullptr && m_reel) (void)m_editor->SplitSelectedClipAtSceneChanges(*m_reel);
}

void CKvSceneChangeWindow::OnButton(const CKvButton* source) {
    CKvAsset* asset = Asset();
    if (source == m_rescan) {
        AskToRescan();
    } else if (source == m_close) {
        if (m_notify != nullptr && GetQueue() != nullptr)
            GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(m_notify, this, CKvString("RescanDone")));
        Close();
    } else if (source == m_keyframes) {
        if (HasUIHost())
            GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Keyframing.CutToKeyframes")), 0);
        Close();
    } else if (source == m_split) {
        // Written first: the split reads the cuts, and an undo of it must find the same file.
        SaveChanges();
        SplitSelectedClip();
        Close();
    } else if (source == m_reset) {
        GetChildren().GetRoot().ShowMessageDialog(
            this, Tr("$$$/SceneChangeWindow/DialogWindow/Title/Confirmation=Confirmation"),
            Tr("$$$/SceneChangeWindow/DialogWindow/Label/ResetData=Are you sure you want to reset all manually "
               "entered data?"),
            EDialogButton::Reset | EDialogButton::Cancel, kDialogWidth);
    } else if (asset != nullptr) {
        const auto current = static_cast<std::int32_t>(m_current);
        std::int32_t next = kNoCut;
        if (source == m_previousFrame) next = current > 0 ? current - 1 : kNoCut;
        if (source == m_nextFrame) next = current + 1 < FrameCount() ? current + 1 : kNoCut;
        if (source == m_nextCut) next = asset->NextCut(current);
        if (source == m_previousCut) next = asset->PreviousCut(current);
        if (next != kNoCut) SelectFrame(static_cast<std::uint32_t>(next));
    }
}

void CKvSceneChangeWindow::OnFrameTyped(const CKvString& text) {
    CKvAsset* asset = Asset();
    if (asset == nullptr) return;
    const std::int32_t first = asset->IndexToFrameNumber(0);
    std::int64_t number = 0;
    std::int32_t typed = 0;
    if (text.ToInt(typed)) {
        number = typed;
    } else {
        const CKvTimeCode code = CKvTimeCode::FromText(text, m_frameRate, false);
        number = code.IsValid() ? code.ToFrames() : -1 - std::int64_t{INT32_MAX};
    }
    const std::int64_t index = number - first;
    if (index < 0 || index >= FrameCount() || index == m_current) {
        m_frameBox->SetText(CKvString::FromInt(asset->IndexToFrameNumber(static_cast<std::int32_t>(m_current))), false);
        return;
    }
    SelectFrame(static_cast<std::uint32_t>(index));
}

void CKvSceneChangeWindow::OnCutToggled(bool checked) {
    CKvAsset* asset = m_reel ? m_reel->MakeAssetUnique() : nullptr;
    if (asset == nullptr) return;
    asset->SetCut(static_cast<std::int32_t>(m_current), checked);
    m_unsaved = true;
    ShowEditedByHand(true);
    Invalidate();
}

void CKvSceneChangeWindow::OnSensitivity(double value) {
    CKvAsset* asset = m_reel ? m_reel->MakeAssetUnique() : nullptr;
    if (asset == nullptr || value == asset->GetSceneThresholdFactor()) return;
    asset->SetSceneThreshold(value);
    m_unsaved = true;
    m_cutBox->SetChecked(asset->IsCut(static_cast<std::int32_t>(m_current)), false);
    Invalidate();
}

void CKvSceneChangeWindow::OnResult(std::int32_t code) {
    switch (code) {
        case EDialogResult::Close:
            // From the error box too: the colourist closes without the changes that could not be written.
            m_unsaved = false;
            Close();
            break;
        case EDialogResult::Retry:
            if (IsVisible()) SetModal(true);
            if (m_saveAfterScan) {
                StartScan();
            } else {
                SaveChanges();
            }
            break;
        case EDialogResult::Rescan:
            StartScan();
            break;
        case EDialogResult::Reset:
            if (CKvAsset* asset = m_reel ? m_reel->MakeAssetUnique() : nullptr) {
                asset->RecomputeCuts();
                m_unsaved = true;
            }
            ShowEditedByHand(false);
            if (IsVisible()) SetModal(true);
            UpdateCurrentFrame();
            break;
        case kScanDone:
            OnScanFinished();
            if (CKvAsset* asset = Asset()) {
                m_unsaved = true;
                if (asset->SaveSceneChanges()) {
                    m_unsaved = false;
                } else {
                    ShowSaveError(true);
                }
            }
            break;
        case kScanFailed:
            OnScanFinished();
            break;
        default:
            if (IsVisible()) SetModal(true);  // a box answered Cancel
            break;
    }
}

bool CKvSceneChangeWindow::OnMouse(const CKvMouseEvent& mouse) {
    const bool press = mouse.Is(EMouseKind::LeftPress);
    if (mouse.Is(EMouseKind::LeftRelease) && m_dragging) {
        m_dragging = false;
        if (CKvEventQueue* queue = GetQueue()) queue->ReleaseCapture(this);
        return true;
    }
    if (!press && !(mouse.Is(EMouseKind::Move) && m_dragging)) return false;
    CKvPoint point{mouse.x, mouse.y};
    MapPointToLocal(point);
    if (point.x < m_graph.left || point.x >= m_graph.right || point.y < m_graph.top || point.y >= m_graph.bottom)
        return press ? false : true;
    if (press) {
        m_dragging = true;
        if (CKvEventQueue* queue = GetQueue()) queue->SetCapture(this, false);
    }
    const std::int64_t frame =
        (static_cast<std::int64_t>(m_scrollBar->GetPosition()) + point.x - m_graph.left) / kBarPitch;
    if (frame >= 0 && frame < FrameCount()) SelectFrame(static_cast<std::uint32_t>(frame));
    return true;
}

void CKvSceneChangeWindow::ReleaseCapture() {
    m_dragging = false;
    CKvWindow::ReleaseCapture();
}

bool CKvSceneChangeWindow::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& click = static_cast<const CKvButtonEvent&>(event);
            if (click.kind != EButtonEventKind::Click) return true;
            OnButton(click.source);
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
            if (changed.source == m_frameBox && changed.committed) OnFrameTyped(m_frameBox->GetText());
            return true;
        }
        case EEventType::CheckButton: {
            const auto& toggled = static_cast<const CKvCheckButtonEvent&>(event);
            if (toggled.source == m_cutBox) OnCutToggled(toggled.checked);
            return true;
        }
        case EEventType::Slider: {
            const auto& moved = static_cast<const CKvSliderEvent&>(event);
            if (moved.source == m_sensitivity) OnSensitivity(m_sensitivity->GetValue());
            return true;
        }
        case EEventType::DialogResult:
            OnResult(static_cast<const CKvDialogResultEvent&>(event).code);
            return true;
        case EEventType::Mouse:
            if (OnMouse(static_cast<const CKvMouseEvent&>(event))) return true;
            break;
        default:
            break;
    }
    return CKvWindow::OnEvent(event);
}

void CKvSceneChangeWindow::OnScrollBarChanged(CKvWindow* scrollBar) {
    (void)scrollBar;
    Invalidate();
}

void CKvSceneChangeWindow::OnTimer(std::int32_t id) {
    if (id != kPictureTimer) {
        CKvWindow::OnTimer(id);
        return;
    }
    Invalidate();
}

void CKvSceneChangeWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    scope.DrawRect({0, 0, Width(), Height()}, kFrame);
    scope.FillRect(m_graph, kGraphFill, false);
    // The scan thread writes the asset's measures; the progress box hides the graph meanwhile.
    if (m_reel && !IsScanning()) PaintGraph(scope);
    PaintPicture(scope);
    if (m_sensitivity->IsVisible()) {
        const CKvRect slider = m_sensitivity->GetRect();
        const CKvString label = Tr("$$$/SceneChangeWindow/Labels/Sensitivity=Sensitivity (no rescan required)");
        const CKvRect clip{m_graph.left, slider.top, slider.left - 8, slider.bottom};
        scope.DrawTextClipped(label.GetText(), {slider.left - 8, (slider.top + slider.bottom) / 2}, clip,
                              WidgetText::Font(), WidgetText::kSize, WidgetText::kColour, 1, 2, nullptr);
    }
}

void CKvSceneChangeWindow::PaintGraph(CKvPaintScope& scope) {
    CKvAsset& asset = *Asset();
    const std::int32_t graphHeight = m_graph.Height();
    const double largest = asset.GetLargestSceneMeasure();
    const double scale = largest > 0.00001 ? (graphHeight - 2) / largest : graphHeight - 2;
    const auto position = static_cast<std::int64_t>(m_scrollBar->GetPosition());
    const std::int32_t bottom = m_graph.bottom - 1;
    const std::int32_t count = FrameCount();
    std::int64_t frame = position / kBarPitch;
    for (std::int64_t x = m_graph.left + 1 - position % kBarPitch; x < m_graph.right && frame < count;
         x += kBarPitch, ++frame) {
        const auto i = static_cast<std::int32_t>(frame);
        const auto left = static_cast<std::int32_t>(x);
        const bool current = frame == m_current;
        if (current) {
            CKvRect column{left - 1, m_graph.top, left + 5, bottom};
            column.Intersect(m_graph);
            scope.FillRect(column, kCurrentColumn, false);
        }
        std::int32_t top = bottom - static_cast<std::int32_t>(std::floor(asset.GetSceneMeasure(i) * scale + 0.5));
        if (top >= bottom) top = bottom - 1;  // every bar is at least one pixel high
        CKvRect bar{left, top, left + 4, bottom};
        bar.Intersect(m_graph);
        if (bar.IsEmpty()) continue;
        const bool cut = asset.IsCut(i);
        scope.FillRect(bar, cut ? (current ? kCurrentCutBar : kCutBar) : (current ? kCurrentBar : kBar), false);
        const double threshold = asset.GetThreshold(i);
        const std::int32_t y = bar.bottom - static_cast<std::int32_t>(std::floor(threshold * scale + 0.5));
        if (y >= m_graph.top && y < m_graph.bottom)
            scope.DrawHLine({bar.left, y}, 4, current ? kCurrentThreshold : kThreshold, false);
    }
}

void CKvSceneChangeWindow::FetchPicture() {
    CKvAsset* asset = Asset();
    if (asset == nullptr || m_pictureFrame == static_cast<std::int32_t>(m_current)) return;
    const CKvString base = asset->SceneFrameKey(m_current);
    if (base.IsEmpty()) return;
    const CKvString size =
        CKvString("fit W") + CKvString::FromInt(m_thumbnail.Width()) + " H" + CKvString::FromInt(m_thumbnail.Height());
    const CKvString key = base + "::{" + CKvRenderQuality(1, EDepthKind::Default, size, false).ToText() + "}";
    bool noPicture = false;
    CKvString error;
    CKvFrameCacheEntry* entry = m_cache.Lock(key, kNoCachePosition, noPicture, error, nullptr);
    if (entry == nullptr) {
        if (noPicture || !error.IsEmpty()) {
            m_picture.reset();
            m_pictureFrame = static_cast<std::int32_t>(m_current);  // nothing to show; do not ask again
            return;
        }
        (void)m_cache.Request(key, 0, kNoCachePosition, nullptr);
        if (HasUIHost()) GetWindowTimers().SetTimer(this, kPictureTimer, kPictureInterval);
        return;
    }
    std::unique_ptr<CKvRasterImage> picture;
    CKvFrameBuffer* frame = entry->GetFrame();
    if (frame != nullptr && entry->GetError().IsEmpty() && frame->GetWidth() > 0 && frame->GetHeight() > 0) {
        picture = CKvRasterImage::Create(frame->GetWidth(), frame->GetHeight(), 4, true);
        if (picture && !CKvImageResampler::Resample(nullptr, *frame, *picture)) picture.reset();
    }
    (void)m_cache.Unlock(key);
    m_picture = std::move(picture);
    m_pictureFrame = static_cast<std::int32_t>(m_current);
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kPictureTimer);
}

void CKvSceneChangeWindow::PaintPicture(CKvPaintScope& scope) {
    scope.FillRect(m_thumbnail, kPictureFill, false);
    if (!m_reel || IsScanning()) return;
    FetchPicture();
    if (!m_picture || m_pictureFrame != static_cast<std::int32_t>(m_current)) return;
    CKvRect fitted{0, 0, static_cast<std::int32_t>(m_picture->GetWidth()),
                   static_cast<std::int32_t>(m_picture->GetHeight())};
    FitRectInto(fitted, m_thumbnail);
    const CKvRect source{0, 0, static_cast<std::int32_t>(m_picture->GetWidth()),
                         static_cast<std::int32_t>(m_picture->GetHeight())};
    scope.DrawImageScaled(*m_picture, fitted, source, false, false);
}
