#pragma once

#include <atomic>
#include <cstdint>

#include "core/undo/UndoManager.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/ImageAnalysis.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvComposition;
class IKvSettings;

/// What the three scopes share: the title strip, the hide, attach and side buttons, docking at the desktop
/// page's edge or floating (at most 512 x 512, at least 64 x 64), the placement settings, the stereo decision,
/// and the link to the two analyses, which run while the scope is visible.
///
/// The analyses call `OnAnalysisDone` on their threads; the window only posts itself a message there and
/// redraws on the main thread. Its owner calls `StopListening` before it deletes the window, so that no pass calls
/// into a window whose derived part is already going; the destructor clears the slots again for any other owner.
///
/// With an engine the window follows its composition: two eyes only while the current timeline is stereo, and no
/// picture at all while there is no timeline or the current one has no track.
class CKvScopeWindow : public CKvWindow,
                       public IKvDockedScope,
                       public IKvAnalysisListener,
                       public CKvDisplayListener,
                       public IKvEditListener,
                       public CKvUndoRestoreListener {
public:
    static constexpr std::int32_t kTitleHeight = 18;
    static constexpr std::int32_t kMaximumFloatingSide = 512;
    static constexpr std::int32_t kMinimumFloatingSide = 64;

    /// Placement keys and the default floating rect of one kind.
    struct SKind {
        EDesktopScope scope;
        EAnalysisScope analysis;
        const char* title;
        const char* detachedKey;
        const char* positionKey;
        CKvRect defaultPosition;
    };

    /// `engine` may be null. The window registers with both analyses; `store` keeps the placement.
    CKvScopeWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                   CKvPlaybackEngine* engine, IKvSettings& store, const SKind& kind);
    ~CKvScopeWindow() override;
    /// Clears the window's listener slots in both analyses and stops its passes; returns after any call under way.
    void StopListening();

    // IKvDockedScope
    [[nodiscard]] CKvWindow& GetWindow() override { return *this; }
    [[nodiscard]] bool IsDocked() const override { return !m_floating; }
    void ToggleAttach() override;
    void UpdateAttachArrow(bool alignedLeft) override;

    // CKvWindow
    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    // IKvAnalysisListener: any thread.
    void OnAnalysisDone(CKvImageAnalysis& analysis) override;
    // CKvDisplayListener
    void OnStereoStateChanged() override;
    // IKvEditListener: the engine's edits and a change of the current playhead (main thread).
    void OnEditEnded(CKvPlaybackEngine* engine) override;
    void OnCurrentPlayheadChanged(CKvPlayhead* playhead) override;
    // CKvUndoRestoreListener: an undo installs a whole composition, which tells no edit listener.
    void OnStateRestored(IKvSharedDataHolder* object) override;

    [[nodiscard]] bool IsStereo() const { return m_stereo; }
    [[nodiscard]] bool IsFloating() const { return m_floating; }
    [[nodiscard]] const CKvRect& GetFloatingRect() const { return m_floatingRect; }
    /// The size limit of a floating scope applied to a rect: the edge that did not move keeps its place.
    [[nodiscard]] static CKvRect LimitFloatingRect(const CKvRect& current, const CKvRect& proposed);
    /// A stored floating rect made usable: sides within 64..512, the whole rect inside `bounds` when it fits.
    [[nodiscard]] static CKvRect SanitiseStoredRect(const CKvRect& stored, const CKvRect& bounds);
    /// The analysis that feeds `eye`: the second for eye 1 only while both hold the same frame.
    [[nodiscard]] static CKvImageAnalysis& SourceOf(std::int32_t eye);
    /// Whether a composition gives the scopes a picture: it holds a timeline and the current one has a track.
    [[nodiscard]] static bool HasPicture(const CKvComposition* composition);
    /// Whether a stereo display shows two eyes of `composition`: its current timeline must be stereo; with no
    /// timeline `noTimeline` decides (the stored default at construction, the display's answer later).
    [[nodiscard]] static bool CompositionAgrees(const CKvComposition* composition, bool noTimeline);
    /// True while the composition gives no picture; nothing is drawn below the title strip then.
    [[nodiscard]] bool ShowsNoPicture() const { return m_noPicture; }

protected:
    /// The kind's picture, below the title strip.
    virtual void PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) = 0;
    /// New data arrived (main thread).
    virtual void OnDataReady() { Invalidate(); }
    /// The stereo flag changed (main thread).
    virtual void OnStereoChanged() { OnSizeChanged(Height()); }
    /// The engine told of an edit or another current playhead, after the stereo decision ran again (main thread).
    /// By default the no-picture flag follows the composition and the window redraws when it changed.
    virtual void OnEngineNotification();
    /// Takes the no-picture flag from the engine's composition; true when it changed.
    bool UpdateNoPicture();
    /// Links or unlinks the analyses as partners for the kinds whose eyes share a scale.
    void LinkPartners();
    [[nodiscard]] CKvDesktopPage& GetOwner() const { return m_owner; }
    [[nodiscard]] IKvSettings& GetStore() const { return m_store; }

private:
    [[nodiscard]] bool DecideStereo(bool construction) const;
    void LayoutButtons();
    /// Floating at the top of the root container, docked at its bottom and never raised.
    void Restack();

    const SKind m_kind;
    CKvWindowContainer* m_home;  // the container the window docks in
    CKvDesktopPage& m_owner;
    CKvDisplayBlitter& m_display;
    CKvPlaybackEngine* m_engine;
    IKvSettings& m_store;
    CKvButton* m_hide = nullptr;
    CKvButton* m_attach = nullptr;
    CKvButton* m_side = nullptr;
    CKvRect m_floatingRect;
    bool m_floating = false;
    bool m_stereo = false;
    bool m_noPicture = false;
    std::atomic<bool> m_readyPosted{false};  // a data message waits in the queue
};
