#include "compositing/CompositingEngine.h"

#include <cmath>

#include "compositing/CompositionSource.h"
#include "grading/Grading.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ScaleSpec.h"

CKvString GetCompositionInputName(const CKvString& composition) {
    CKvString rest = composition;
    CKvString term;
    while (rest.NextToken(CKvString("|"), term))
        if (!term.IsEmpty() && term.GetAt(0) != '*' && term != CKvString("?")) return term;
    return CKvString("*rgb");
}

namespace {

/// The string to render and the size of the composition (the main input's display size, halved by its render
/// size), then the output size; false when the string has no input the source knows.
bool PrepareRender(const CKvString& composition, IKvCompositionSource& source,
                   const CKvRenderCompositionOptions& options, CKvString& text, std::uint32_t& width,
                   std::uint32_t& height, double& pixelSize) {
    source.Prepare();
    text = composition.IsEmpty() ? source.GetCompositionString(false, options.channel, true) : composition;
    const CKvFrameBuffer* frame = source.GetInputImage(GetCompositionInputName(text));
    if (!frame) return false;
    const CKvFrameAttributes& attributes = frame->Attributes();
    std::uint32_t w = attributes.displayWidth ? attributes.displayWidth : frame->GetWidth();
    std::uint32_t h = attributes.displayHeight ? attributes.displayHeight : frame->GetHeight();
    const CKvString renderSize = frame->GetMetadata().GetString(CKvString("Internal.RenderSize"));
    if (renderSize.EqualsNoCase("halfw")) w /= 2;
    if (renderSize.EqualsNoCase("halfh")) h /= 2;
    width = w;
    height = h;
    pixelSize = 1.0;
    if (options.size) {
        options.size->Apply(w, h, width, height);
        if (w > 0) pixelSize = static_cast<double>(width) / w;
    }
    return width > 0 && height > 0;
}

bool RenderPrepared(IKvCompositingEngine& engine, const CKvString& text, IKvCompositionSource& source,
                    std::uint32_t width, std::uint32_t height, double pixelSize, CKvFrameBuffer& target) {
    CKvRenderRequest request;
    request.composition = text;
    request.source = &source;
    request.canvasWidth = request.outputWidth = static_cast<std::int32_t>(width);
    request.canvasHeight = request.outputHeight = static_cast<std::int32_t>(height);
    request.outputRect = CKvRect{0, 0, request.outputWidth, request.outputHeight};
    request.target = &target;
    request.mirror = false;
    request.pixelSize = pixelSize;
    return engine.Render(request);
}

}  // namespace

std::unique_ptr<CKvImageBuffer> RenderComposition(IKvCompositingEngine& engine, const CKvString& composition,
                                                  IKvCompositionSource& source,
                                                  const CKvRenderCompositionOptions& options) {
    CKvString text;
    std::uint32_t width = 0, height = 0;
    double pixelSize = 1.0;
    if (!PrepareRender(composition, source, options, text, width, height, pixelSize)) return nullptr;
    const CKvPixelFormat format(EPixelLayout::Rgba,
                                options.floatPrecision ? EPixelPrecision::Float : EPixelPrecision::Int16,
                                EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> picture = CKvImageBuffer::Create(width, height, format);
    if (!picture || !RenderPrepared(engine, text, source, width, height, pixelSize, *picture)) return nullptr;
    return picture;
}

bool RenderCompositionInto(IKvCompositingEngine& engine, const CKvString& composition, IKvCompositionSource& source,
                           const CKvRenderCompositionOptions& options, CKvFrameBuffer& target) {
    CKvString text;
    std::uint32_t width = 0, height = 0;
    double pixelSize = 1.0;
    if (!PrepareRender(composition, source, options, text, width, height, pixelSize)) return false;
    return RenderPrepared(engine, text, source, target.GetWidth(), target.GetHeight(), pixelSize, target);
}

namespace {

/// The bake's source: the lattice as the picture "buffer" and the grading under its op name.
class CBakeSource final : public IKvCompositionSource {
public:
    CBakeSource(CKvFrameBuffer& lattice, CKvGrading& grading) : m_lattice(lattice), m_grading(grading) {}
    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] CKvFraming* GetFraming() override { return nullptr; }
    [[nodiscard]] bool IsStereo() const override { return false; }
    [[nodiscard]] CKvString GetCompositionString(bool, int, bool) override { return CKvString(); }
    [[nodiscard]] bool HasFailedInputs() const override { return false; }
    [[nodiscard]] bool HasErrorFrames() const override { return false; }
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override {
        return name == CKvString("buffer") ? &m_lattice : nullptr;
    }
    [[nodiscard]] CKvGrading* GetGrading(const CKvString& name) override {
        return name == m_grading.GetOpName() ? &m_grading : nullptr;
    }
    [[nodiscard]] CKvMask* GetMask(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString&) override { return nullptr; }
    [[nodiscard]] bool UsesGrading(const void* object) override { return object == &m_grading; }
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override { return CKvArray<CKvAnnotations>(); }

private:
    CKvFrameBuffer& m_lattice;
    CKvGrading& m_grading;
};

}  // namespace

bool BakeGradingToLut(IKvCompositingEngine& engine, CKvGrading& grading, bool cube, std::uint32_t n,
                      std::vector<float>& rgb, ELutAxisOrder order, const CKvString& extraLut) {
    if (n < 2 || n > 256) return false;
    // The lattice as a picture n² wide and n high (a 1D table: n wide, one row), red fastest.
    const std::uint32_t width = cube ? n * n : n, height = cube ? n : 1;
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> lattice = CKvImageBuffer::Create(width, height, format);
    std::unique_ptr<CKvImageBuffer> result = CKvImageBuffer::Create(width, height, format);
    if (!lattice || !result) return false;
    const float step = 1.0f / static_cast<float>(n - 1);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float r = static_cast<float>(x % n) * step;
            const float pixel[4] = {r, cube ? static_cast<float>(x / n) * step : r,
                                    cube ? static_cast<float>(y) * step : r, 1.0f};
            lattice->WritePixelRgbaF(x, y, pixel);
        }
    CKvString text("buffer|");
    text.Append(grading.GetOpName().GetText());
    if (!extraLut.IsEmpty()) {
        text.Append("|");
        text.Append(extraLut.GetText());
        text.Append("|*lut");
    }
    CBakeSource source(*lattice, grading);
    if (!RenderPrepared(engine, text, source, width, height, 1.0, *result) || engine.GetLastErrorDetail() != 0)
        return false;
    const std::size_t entries = cube ? std::size_t(n) * n * n : n;
    rgb.assign(entries * 3, 0.0f);
    float pixel[4];
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            result->ReadPixelRgbaF(x, y, pixel);
            const std::uint32_t r = x % n, g = cube ? x / n : 0, b = cube ? y : 0;
            const std::size_t index = !cube                                  ? r
                                      : order == ELutAxisOrder::FirstFastest ? (std::size_t(b) * n + g) * n + r
                                                                             : (std::size_t(r) * n + g) * n + b;
            std::copy_n(pixel, 3, &rgb[index * 3]);
        }
    return true;
}

std::function<bool(const CKvGrading&, std::uint32_t, std::vector<float>&)> MakeLookLutBaker(
    IKvCompositingEngine& engine) {
    return [&engine](const CKvGrading& grading, std::uint32_t n, std::vector<float>& rgb) {
        // A copy shares the layers; the render needs a grading it may look up by its own op name.
        CKvRef<CKvGrading> copy = MakeRef<CKvGrading>(grading);
        return BakeGradingToLut(engine, *copy, true, n, rgb, ELutAxisOrder::FirstFastest);
    };
}
