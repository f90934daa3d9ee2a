#include <algorithm>
#include <atomic>

#include "compositing/software/SoftwareEngineImpl.h"
#include "compositing/software/SoftwareGeometry.h"
#include "core/Thread.h"
#include "cpushader/ShaderWorkers.h"
#include "imaging/FrameBuffer.h"

void CKvSoftwareCompositingEngine::Impl::ServeProbe(const CKvWorkingPicture& picture) {
    if (!m_probe || !m_probe->requested) return;
    const std::int32_t x = std::clamp(m_probe->x, 0, std::max(picture.width - 1, 0));
    const std::int32_t y = std::clamp(m_probe->y, 0, std::max(picture.height - 1, 0));
    if (picture.width > 0 && picture.height > 0) std::copy_n(picture.At(x, y), 4, m_probe->rgba.begin());
    m_probe->requested = false;
    m_probe->ready = true;
}

void CKvSoftwareCompositingEngine::Impl::FillReadout(CKvSoftwareSurface* input) {
    if (!m_readoutImage) return;
    // A client still busy with the last picture misses this one.
    if (m_readoutClient && !m_readoutClient->Wait(IKvCompositingEngine::kReadoutClientWaitMs)) return;
    m_readoutImage->Clear();
    if (!input || input->GetKind() == CKvWalkSurface::EKind::Lut) return;
    const std::uint32_t w = static_cast<std::uint32_t>(m_request->outputWidth);
    const std::uint32_t h = static_cast<std::uint32_t>(m_request->outputHeight);
    bool filled = false;
    if (CKvFrameBuffer* frame = input->GetInputFrame()) {
        if (frame->IsKindOf<CKvImageBuffer>()) {
            auto& image = static_cast<CKvImageBuffer&>(*frame);
            if (frame->GetWidth() == w && frame->GetHeight() == h) {
                m_readoutImage->ShareFrom(image);
                filled = true;
            } else if (m_readoutImage->Allocate(w, h, image.GetFormat())) {
                image.PasteCentred(*m_readoutImage);
                filled = true;
            }
        }
    } else {
        const CKvPixelFormat half(EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, false, true);
        CKvWorkingPicture& picture = input->Target();
        if (m_readoutImage->Allocate(w, h, half)) {
            const std::int32_t left = (picture.width - static_cast<std::int32_t>(w)) / 2;
            const std::int32_t top = (picture.height - static_cast<std::int32_t>(h)) / 2;
            std::vector<float> row(std::size_t(w) * 4);
            for (std::uint32_t y = 0; y < h; ++y) {
                std::fill(row.begin(), row.end(), 0.0f);
                const std::int32_t sy = top + static_cast<std::int32_t>(y);
                for (std::uint32_t x = 0; x < w && sy >= 0 && sy < picture.height; ++x) {
                    const std::int32_t sx = left + static_cast<std::int32_t>(x);
                    if (sx >= 0 && sx < picture.width) std::copy_n(picture.At(sx, sy), 4, &row[x * 4]);
                }
                (void)m_readoutImage->WriteRowRgbaF(y, 0, w, row.data(), true);
            }
            filled = true;
        }
    }
    if (filled && m_readoutClient) (void)m_readoutClient->Start();
}

bool CKvSoftwareCompositingEngine::Impl::DrawStereoGrid(CKvRef<CKvWalkSurface>& walkSurface, int setting) {
    CKvSoftwareSurface* surface = AsSoftwareSurface(walkSurface.Get());
    if (surface->GetKind() != CKvWalkSurface::EKind::Target) {
        if (surface->GetKind() == CKvWalkSurface::EKind::Lut) return false;
        walkSurface =
            MakeRef<CKvSoftwareSurface>(Bind(*surface, m_request->canvasWidth, m_request->canvasHeight, true));
        surface = AsSoftwareSurface(walkSurface.Get());
    }
    DrawStereoGridLines(surface->Target(), m_grids[std::size_t(setting)], m_request->readoutSlot != 0);
    return true;
}

void CKvSoftwareCompositingEngine::Impl::ReadBack(const CKvWalkSurface& walkSurface, const CKvRect& rect,
                                                  CKvFrameBuffer& target) {
    auto& surface = const_cast<CKvSoftwareSurface&>(static_cast<const CKvSoftwareSurface&>(walkSurface));
    if (surface.GetKind() == CKvWalkSurface::EKind::Lut) throw ERenderError::FinalPassFailed;
    // The last pass drew into the render's target itself; any other destination would get no pixels.
    if (surface.IsDrawnIntoTarget()) {
        if (!m_request || &target != m_request->target) throw ERenderError::FinalPassFailed;
        return;
    }
    const CKvWorkingPicture& picture = surface.Target();
    CKvImageBuffer* image = target.IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(&target) : nullptr;
    std::unique_ptr<CKvImageBuffer> view;
    if (!image) {
        view = std::make_unique<CKvImageBuffer>(target);
        image = view.get();
    }
    if (!image->MakeUnique()) throw ERenderError::FinalPassFailed;
    const std::uint32_t w = image->GetWidth(), h = image->GetHeight();
    // Rows that the picture holds whole go to the target where they lie; others through a cleared row.
    const bool wholeRows = rect.left >= 0 && static_cast<std::int64_t>(rect.left) + w <= picture.width &&
                           static_cast<std::int64_t>(w) <= rect.Width();
    const auto holdsRow = [&](std::uint32_t y) {
        const std::int32_t top = rect.top + static_cast<std::int32_t>(y);
        return wholeRows && top >= 0 && top < picture.height && static_cast<std::int32_t>(y) < rect.Height();
    };
    // The rows that the picture holds whole are quantised into the target on the render's threads, a band of
    // rows to a task; each task writes rows of its own.
    constexpr std::uint32_t kBandRows = 16;
    std::atomic<bool> failed{false};
    CKvShaderWorkers::Shared().Run((h + kBandRows - 1) / kBandRows, m_threads, [&](std::uint32_t band) {
        for (std::uint32_t y = band * kBandRows; y < std::min(h, (band + 1) * kBandRows); ++y)
            if (holdsRow(y) &&
                !image->WriteRowRgbaF(y, 0, w, picture.At(rect.left, rect.top + static_cast<std::int32_t>(y)), true))
                failed = true;
    });
    if (failed) throw ERenderError::FinalPassFailed;
    std::vector<float> row(std::size_t(w) * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        if (holdsRow(y)) continue;
        std::fill(row.begin(), row.end(), 0.0f);
        const std::int32_t sy = rect.top + static_cast<std::int32_t>(y);
        if (sy >= 0 && sy < picture.height && static_cast<std::int32_t>(y) < rect.Height())
            for (std::uint32_t x = 0; x < w && static_cast<std::int32_t>(x) < rect.Width(); ++x) {
                const std::int32_t sx = rect.left + static_cast<std::int32_t>(x);
                if (sx >= 0 && sx < picture.width) std::copy_n(picture.At(sx, sy), 4, &row[x * 4]);
            }
        if (!image->WriteRowRgbaF(y, 0, w, row.data(), true)) throw ERenderError::FinalPassFailed;
    }
}
