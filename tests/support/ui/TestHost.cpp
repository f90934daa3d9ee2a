#include "support/ui/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "raster/RasterImage.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

RecordingSurface::RecordingSurface(const CKvRect& rect, bool visible, std::vector<RecordingSurface*>* registry)
    : CKvPainterSurface(rect, visible), m_registry(registry) {
    if (m_registry) m_registry->push_back(this);
}

RecordingSurface::~RecordingSurface() {
    if (m_registry) std::erase(*m_registry, this);
}

void RecordingSurface::BeginPaint(bool keepContents) {
    ++begins;
    CKvPainterSurface::BeginPaint(keepContents);
}

void RecordingSurface::EndPaint() {
    ++ends;
    CKvPainterSurface::EndPaint();
}

void RecordingSurface::Clear(std::uint32_t colour) {
    calls.push_back("Clear");
    clears.push_back(colour);
    if (GetPixels()) GetPixels()->Fill(PremultiplyColour(colour));
    Invalidate(nullptr);
}

void RecordingSurface::DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& at, std::uint16_t alpha, bool blend) {
    calls.push_back("DrawImageAt");
    imageDraws.push_back({&image, at, alpha, blend});
}

TestHost::TestHost() {
    SetUIHost(this);
    SetMissingImageListener(this);
    root = std::make_unique<CKvWindowContainer>(this);
}

TestHost::~TestHost() {
    root.reset();
    SetUIHost(nullptr);
    SetMissingImageListener(nullptr);
    for (const std::string& name : TakeMissingImages())
        ADD_FAILURE() << "a window asked for the picture \"" << name << "\", which the bundle lacks";
}

void TestHost::OnImageMissing(const char* name, bool) {
    const std::lock_guard lock(m_missingMutex);
    if (std::find(m_missingImages.begin(), m_missingImages.end(), name) == m_missingImages.end())
        m_missingImages.emplace_back(name);
}

std::vector<std::string> TestHost::TakeMissingImages() {
    const std::lock_guard lock(m_missingMutex);
    return std::exchange(m_missingImages, {});
}

std::unique_ptr<CKvPainterSurface> TestHost::CreatePainterSurface(const CKvRect& viewRect, bool visible) {
    return std::make_unique<RecordingSurface>(viewRect, visible, &surfaces);
}

void TestHost::PostCommand(std::unique_ptr<CKvCommandMessage> message, double delayMs) {
    (void)delayMs;
    commands.push_back(message->ToText().Str());
}

bool TestHost::HandleUnhandledEvent(CKvEvent& event) {
    unhandledTypes.push_back(event.GetType());
    return false;
}

void TestHost::Deliver(std::unique_ptr<CKvEvent> event) {
    PostEvent(std::move(event));
    Dispatch();
}

RecordingSurface& TestHost::SurfaceOf(const CKvWindow& window) {
    return static_cast<RecordingSurface&>(*window.GetSurface());
}
