#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/CommandMessage.h"
#include "raster/UIResources.h"
#include "support/TempFolder.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PainterSurface.h"

/// A clock that moves only when told to.
class ManualClock : public CKvClock {
public:
    std::uint64_t Now() override { return now; }
    void AdvanceMs(double ms) { now += static_cast<std::uint64_t>(ms * 1e6); }
    std::uint64_t now = 1'000'000'000;
};

/// A surface that records the drawing calls made on it; `Clear` and `DrawImageAt` also keep their arguments.
class RecordingSurface : public CKvPainterSurface {
public:
    struct ImageDraw {
        const CKvFrameBuffer* image;
        CKvPoint at;
        std::uint16_t alpha;
        bool blend;
    };

    RecordingSurface(const CKvRect& rect, bool visible, std::vector<RecordingSurface*>* registry);
    ~RecordingSurface() override;

    std::uint32_t GetSurfaceMemory() const override { return memory; }
    void BeginPaint(bool keepContents) override;
    void EndPaint() override;

    void Clear(std::uint32_t colour) override;
    void SetPixel(const CKvPoint&, std::uint32_t) override { calls.push_back("SetPixel"); }
    void BlendPixel(const CKvPoint&, std::uint32_t) override { calls.push_back("BlendPixel"); }
    bool GetPixel(const CKvPoint&, std::uint32_t&) override { return false; }
    void DrawLine(const CKvPoint&, const CKvPoint&, std::uint32_t) override { calls.push_back("DrawLine"); }
    void BlendLine(const CKvPoint&, const CKvPoint&, std::uint32_t) override { calls.push_back("BlendLine"); }
    void DrawLineSubpixel(const double[2], const double[2], std::uint32_t, double) override {
        calls.push_back("DrawLineSubpixel");
    }
    void DrawHLine(const CKvPoint&, std::int32_t, std::uint32_t, bool) override { calls.push_back("DrawHLine"); }
    void BlendHLine(const CKvPoint&, std::int32_t, std::uint32_t, bool) override { calls.push_back("BlendHLine"); }
    void DrawHLinePattern(const CKvPoint&, std::int32_t, const std::uint32_t*, std::int32_t, bool) override {
        calls.push_back("DrawHLinePattern");
    }
    void DrawHLinePair(const CKvPoint&, const CKvPoint&, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                       bool) override {
        calls.push_back("DrawHLinePair");
    }
    void DrawVLine(const CKvPoint&, std::int32_t, std::uint32_t, bool) override { calls.push_back("DrawVLine"); }
    void BlendVLine(const CKvPoint&, std::int32_t, std::uint32_t, bool) override { calls.push_back("BlendVLine"); }
    void DrawVLinePattern(const CKvPoint&, std::int32_t, const std::uint32_t*, std::int32_t, bool) override {
        calls.push_back("DrawVLinePattern");
    }
    void DrawVLinePair(const CKvPoint&, const CKvPoint&, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                       bool) override {
        calls.push_back("DrawVLinePair");
    }
    void DrawRect(const CKvRect&, std::uint32_t) override { calls.push_back("DrawRect"); }
    void BlendRect(const CKvRect&, std::uint32_t) override { calls.push_back("BlendRect"); }
    void DrawRectPattern(const CKvRect&, const std::uint32_t*, std::int32_t, bool) override {
        calls.push_back("DrawRectPattern");
    }
    void DrawEtchedRect(const CKvRect&, std::uint32_t, std::uint32_t) override { calls.push_back("DrawEtchedRect"); }
    void FillRect(const CKvRect&, std::uint32_t, bool) override { calls.push_back("FillRect"); }
    void BlendFillRect(const CKvRect&, std::uint32_t, bool) override { calls.push_back("BlendFillRect"); }
    void XorRect(const CKvRect&, std::uint32_t) override { calls.push_back("XorRect"); }
    void DrawRoundedRect(const CKvRect&, std::uint32_t) override { calls.push_back("DrawRoundedRect"); }
    void DrawImage(const CKvFrameBuffer&, const CKvRect&, const CKvPoint&, std::uint16_t, bool) override {
        calls.push_back("DrawImage");
    }
    void DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& at, std::uint16_t alpha, bool blend) override;
    void DrawImageScaled(const CKvFrameBuffer&, const CKvRect&, const CKvRect&, bool, bool) override {
        calls.push_back("DrawImageScaled");
    }
    void DrawImageShadow(const CKvFrameBuffer&, const CKvPoint&, std::uint16_t) override {
        calls.push_back("DrawImageShadow");
    }
    void DrawImageFrame(const CKvFrameBuffer&, const CKvRect&, const CKvPoint&, const CKvRect&, CKvFrameEdges,
                        bool) override {
        calls.push_back("DrawImageFrame");
    }
    void DrawText(const char*, const CKvPoint&, CKvFont&, float, std::uint32_t) override {
        calls.push_back("DrawText");
    }
    void DrawTextClipped(const char*, const CKvPoint&, const CKvRect&, CKvFont&, float, std::uint32_t, std::int32_t,
                         std::int32_t, std::int32_t*) override {
        calls.push_back("DrawTextClipped");
    }
    void DrawDropShadow(const CKvRect&, const CKvPoint&, std::uint32_t, std::int32_t, std::int32_t) override {
        calls.push_back("DrawDropShadow");
    }
    void BlendDropShadow(const CKvRect&, const CKvPoint&, std::uint32_t, std::int32_t, std::int32_t) override {
        calls.push_back("BlendDropShadow");
    }

    std::vector<std::string> calls;
    std::vector<std::uint32_t> clears;
    std::vector<ImageDraw> imageDraws;
    int begins = 0;
    int ends = 0;
    std::uint32_t memory = 0;

private:
    std::vector<RecordingSurface*>* m_registry;
};

/// The application as far as the toolkit sees it: a queue, a host, timers on a manual clock and a root
/// container over a view of 1920 × 1080. Installs itself as the UI host for its lifetime, in a fresh user folder.
/// It also listens for pictures that the bundle lacks: a window that fell back to "_notfound" fails the test
/// when the host goes.
class TestHost : public CKvEventQueue, public IKvUIHost, public IKvMissingImageListener {
public:
    TestHost();
    ~TestHost() override;

    std::unique_ptr<CKvPainterSurface> CreatePainterSurface(const CKvRect& viewRect, bool visible) override;
    bool ComposesAllSurfaces() const override { return composesAll; }
    CKvRect GetViewRect(bool secondary) const override { return secondary ? secondaryView : view; }
    bool IsSecondaryDisplayActive() const override { return secondaryActive; }
    void RecomposeSecondaryDisplay() override { ++secondaryRecompositions; }
    CKvPoint GetPointerPosition() const override { return pointer; }
    void SetPointerPosition(const CKvPoint& point) override { pointer = point; }
    void ShowPointer(bool show) override { pointerShown = show; }
    CKvString GetClipboardText() const override { return clipboard; }
    void SetClipboardText(const CKvString& text) override { clipboard = text; }
    void PostCommand(std::unique_ptr<CKvCommandMessage> message, double delayMs) override;
    void RequestRedraw() override { ++redraws; }
    void RequestPictureRender() override { ++pictureRenders; }
    [[nodiscard]] bool CanUseRelativePointer() const override { return relativePointerAvailable; }
    bool SetRelativePointerMode(bool on) override {
        if (on == relativePointer || (on && !relativePointerAvailable)) return false;
        relativePointer = on;
        return true;
    }
    CKvEventQueue& GetEventQueue() override { return *this; }
    CKvWindowTimers& GetWindowTimers() override { return timers; }
    CKvWindowContainer& GetRootContainer() override { return *root; }

    /// The queue's hooks, recorded.
    bool HandleUnhandledEvent(CKvEvent& event) override;
    void ForgetTarget(CKvEventTarget* target) override { forgotten.push_back(target); }

    /// From any thread: loader threads draw the error picture.
    void OnImageMissing(const char* name, bool first) override;
    /// The names asked for since the host was made (or the last call), each once; a test that asks for a missing
    /// picture on purpose takes them, so that the host does not fail it.
    [[nodiscard]] std::vector<std::string> TakeMissingImages();

    /// Posts and dispatches one event through the root container.
    void Deliver(std::unique_ptr<CKvEvent> event);
    void Dispatch() { DispatchEvents(root.get()); }

    /// The surface the window got, as the recording kind.
    static RecordingSurface& SurfaceOf(const class CKvWindow& window);

    TempFolder folder;
    ManualClock clock;
    CKvWindowTimers timers{&clock};
    std::unique_ptr<CKvWindowContainer> root;
    std::vector<RecordingSurface*> surfaces;  // alive ones
    bool composesAll = false;
    bool secondaryActive = false;
    CKvRect view{0, 0, 1920, 1080};
    CKvRect secondaryView{0, 0, 1280, 720};
    int secondaryRecompositions = 0;
    CKvPoint pointer;
    bool pointerShown = true;
    CKvString clipboard;
    std::vector<std::string> commands;
    int redraws = 0;
    int pictureRenders = 0;
    bool relativePointerAvailable = false;
    bool relativePointer = false;
    std::vector<std::uint32_t> unhandledTypes;
    std::vector<CKvEventTarget*> forgotten;

private:
    std::mutex m_missingMutex;
    std::vector<std::string> m_missingImages;  // by m_missingMutex
};
