#include "compositing/SoftwareCompositingEngine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "colour/Lut.h"
#include "compositing/BuiltInPrograms.h"
#include "compositing/LayerEvaluation.h"
#include "compositing/RawCameraTerms.h"
#include "core/Environment.h"
#include "core/Thread.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/CpuShaderMachine.h"
#include "cpushader/EffectCatalogue.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskRenderer.h"
#include "grading/ModelListeners.h"
#include "grading/WarpMesh.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"

namespace {

const CKvPixelFormat kFloatRgba(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
constexpr std::int32_t kRectangle = static_cast<std::int32_t>(ETextureTarget::Rectangle);

/// A working picture: float RGBA rows, top row first.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> pixels;

    Picture() = default;
    Picture(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4, 0.0f) {}
    [[nodiscard]] float* At(std::int32_t x, std::int32_t y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    [[nodiscard]] const float* At(std::int32_t x, std::int32_t y) const {
        return pixels.data() + (std::size_t(y) * width + x) * 4;
    }
};

/// An image buffer over a picture's floats, for the machine's runs.
std::unique_ptr<CKvImageBuffer> Wrap(Picture& picture) {
    CKvRef<CKvSharedBuffer> block =
        MakeRef<CKvSharedBuffer>(reinterpret_cast<std::uint8_t*>(picture.pixels.data()),
                                 picture.pixels.size() * sizeof(float), picture.pixels.size() * sizeof(float));
    return std::make_unique<CKvImageBuffer>(block.Get(), static_cast<std::uint32_t>(picture.width),
                                            static_cast<std::uint32_t>(picture.height), kFloatRgba, 0);
}

class CSurface final : public CKvWalkSurface {
public:
    explicit CSurface(CKvFrameBuffer& frame) : m_kind(EKind::InputFrame), m_frame(&frame) {}
    explicit CSurface(Picture picture) : m_kind(EKind::Target), m_picture(std::move(picture)) {}
    CSurface(std::shared_ptr<CKvLut> lut, EWalkLutKind kind)
        : m_kind(EKind::Lut), m_lut(std::move(lut)), m_lutKind(kind) {}

    [[nodiscard]] EKind GetKind() const override { return m_kind; }
    [[nodiscard]] CKvFrameBuffer* GetInputFrame() const override { return m_frame; }
    [[nodiscard]] bool GetPictureSize(std::int32_t& width, std::int32_t& height) const override {
        if (m_kind == EKind::Lut) return false;
        width = m_frame ? static_cast<std::int32_t>(m_frame->GetWidth()) : m_picture.width;
        height = m_frame ? static_cast<std::int32_t>(m_frame->GetHeight()) : m_picture.height;
        return true;
    }
    [[nodiscard]] EWalkLutKind GetLutKind() const override { return m_lutKind; }

    /// The picture's pixels as floats: an input frame is read once (never written).
    [[nodiscard]] const Picture& Pixels() {
        if (m_frame && m_picture.pixels.empty()) {
            const std::int32_t w = static_cast<std::int32_t>(m_frame->GetWidth());
            const std::int32_t h = static_cast<std::int32_t>(m_frame->GetHeight());
            m_picture = Picture(w, h);
            CKvImageBuffer* image =
                m_frame->IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(m_frame) : nullptr;
            std::unique_ptr<CKvImageBuffer> view;
            if (!image) {
                view = std::make_unique<CKvImageBuffer>(*m_frame);
                image = view.get();
            }
            for (std::int32_t y = 0; y < h; ++y)
                image->ReadRowRgbaF(static_cast<std::uint32_t>(y), 0, static_cast<std::uint32_t>(w),
                                    m_picture.At(0, y));
        }
        return m_picture;
    }
    [[nodiscard]] Picture& Target() { return m_picture; }
    [[nodiscard]] const std::shared_ptr<CKvLut>& Lut() const { return m_lut; }

private:
    EKind m_kind;
    CKvFrameBuffer* m_frame = nullptr;
    Picture m_picture;
    std::shared_ptr<CKvLut> m_lut;
    EWalkLutKind m_lutKind = EWalkLutKind::None;
};

CSurface* AsSurface(CKvWalkSurface* surface) {
    return static_cast<CSurface*>(surface);
}

EWalkLutKind KindOf(const CKvLut& lut) {
    if (!lut.Is3D()) return EWalkLutKind::Table1D;
    return lut.GetNext() ? EWalkLutKind::CubeWithShaper : EWalkLutKind::Cube;
}

/// Binds a LUT to `unit` (its cube to `unit + 1` after a shaper) and sets "__scale<unit>", "__offset<unit>" from
/// the last table of the chain. False when the machine refuses a table.
bool BindLut(CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters, const CKvLut& lut, std::uint32_t unit) {
    const CKvLut* first = lut.GetNext() ? lut.GetNext() : &lut;
    const auto bind = [&](const CKvLut& table, std::uint32_t u) {
        const std::uint32_t n = table.GetSize();
        return table.Is3D() ? machine.SetTexture(u, n, n, n, static_cast<std::int32_t>(ETextureTarget::Texture3D), 4,
                                                 table.GetData().data(), false)
                            : machine.SetTexture(u, n, 1, 1, static_cast<std::int32_t>(ETextureTarget::Texture1D), 4,
                                                 table.GetData().data(), false);
    };
    if (!bind(*first, unit)) return false;
    if (lut.GetNext() && !bind(lut, unit + 1)) return false;
    const CKvString index = CKvString::FromUInt(unit);
    const char* letters[] = {".x", ".y", ".z", ".w"};
    for (int c = 0; c < 4; ++c) {
        const double scale = c < 3 ? first->GetTexScale()[c] : 1.0;
        const double offset = c < 3 ? first->GetTexOffset()[c] : 0.0;
        (void)parameters.SetVariable(CKvString("__scale") + index + CKvString(letters[c]), nullptr, scale);
        (void)parameters.SetVariable(CKvString("__offset") + index + CKvString(letters[c]), nullptr, offset);
    }
    return true;
}

/// The sum of the masks' coverage at the pixel centres of a picture of the size (0 outside every mask).
std::vector<float> MaskCoverage(const std::vector<CKvMask*>& masks, std::int32_t width, std::int32_t height) {
    std::vector<float> total(std::size_t(width) * std::size_t(height), 0.0f);
    std::vector<float> one(total.size());
    for (const CKvMask* mask : masks) {
        const CKvMaskCoverage coverage(*mask, mask->GetCurrentTime());
        coverage.Render(one.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        static_cast<std::size_t>(width));
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += one[i];
    }
    return total;
}

/// Mixes `result` over `input` by opacity, the input's alpha (alpha mode 1, or one minus it for 2) and the
/// mask weight (inverted for mask mode 2), in all four channels: the composite step.
void Composite(const Picture& input, Picture& result, float opacity, std::uint32_t alphaMode, const float* mask,
               bool invertMask) {
    const std::size_t count = std::size_t(result.width) * std::size_t(result.height);
    for (std::size_t i = 0; i < count; ++i) {
        const float* in = input.pixels.data() + i * 4;
        float* out = result.pixels.data() + i * 4;
        float w = opacity;
        if (alphaMode == 1)
            w = in[3] * opacity;
        else if (alphaMode != 0)
            w = opacity - in[3] * opacity;
        if (mask) w *= invertMask ? 1.0f - mask[i] : mask[i];
        for (int c = 0; c < 4; ++c) out[c] = in[c] + w * (out[c] - in[c]);
    }
}

/// The picture sampled at (u, v) in pixels (pixel centres at half-integers), bilinear or nearest, transparent
/// black outside.
void Sample(const Picture& picture, double u, double v, bool linear, float* rgba) {
    const auto texel = [&](std::int32_t x, std::int32_t y, float* out) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
            std::fill_n(out, 4, 0.0f);
        else
            std::copy_n(picture.At(x, y), 4, out);
    };
    if (!linear) {
        texel(static_cast<std::int32_t>(std::floor(u)), static_cast<std::int32_t>(std::floor(v)), rgba);
        return;
    }
    const double fu = u - 0.5, fv = v - 0.5;
    const std::int32_t x0 = static_cast<std::int32_t>(std::floor(fu));
    const std::int32_t y0 = static_cast<std::int32_t>(std::floor(fv));
    const float ax = static_cast<float>(fu - x0), ay = static_cast<float>(fv - y0);
    float a[4], b[4], c[4], d[4];
    texel(x0, y0, a);
    texel(x0 + 1, y0, b);
    texel(x0, y0 + 1, c);
    texel(x0 + 1, y0 + 1, d);
    for (int k = 0; k < 4; ++k) {
        const float upper = a[k] + (b[k] - a[k]) * ax;
        const float lower = c[k] + (d[k] - c[k]) * ax;
        rgba[k] = upper + (lower - upper) * ay;
    }
}

/// Draws the picture through the mesh's faces into a cleared picture of its size: positions in mesh units span
/// the picture, texture coordinates are normalised over it (or its pixels with pixel mapping); each face's
/// pixels take the colour there and the vertices' alpha, blended as the screen blends a mesh pass (colour times
/// alpha, alpha squared over transparent black). A quadrilateral is two triangles split along its first diagonal.
Picture WarpThroughMesh(const Picture& source, const CKvWarpMesh& mesh, bool linear) {
    Picture out(source.width, source.height);
    const auto& vertices = mesh.GetVertices();
    const double w = source.width, h = source.height;
    const auto corner = [&](std::uint32_t index, double& x, double& y, double& u, double& v, double& a) {
        const CKvWarpMesh::Vertex& vertex = vertices[index];
        x = vertex.x * w;
        y = vertex.y * h;
        u = mesh.IsPixelMapping() ? vertex.givenU : vertex.givenU * w;
        v = mesh.IsPixelMapping() ? vertex.givenV : vertex.givenV * h;
        a = vertex.alpha;
    };
    const auto triangle = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, bool secondHalf) {
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) return;
        double x[3], y[3], u[3], v[3], a[3];
        corner(i0, x[0], y[0], u[0], v[0], a[0]);
        corner(i1, x[1], y[1], u[1], v[1], a[1]);
        corner(i2, x[2], y[2], u[2], v[2], a[2]);
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-12) return;
        const std::int32_t left = std::max(0, static_cast<std::int32_t>(std::floor(std::min({x[0], x[1], x[2]}))));
        const std::int32_t right =
            std::min(source.width, static_cast<std::int32_t>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const std::int32_t top = std::max(0, static_cast<std::int32_t>(std::floor(std::min({y[0], y[1], y[2]}))));
        const std::int32_t bottom =
            std::min(source.height, static_cast<std::int32_t>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (std::int32_t py = top; py < bottom; ++py)
            for (std::int32_t px = left; px < right; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // Barycentric weights of the pixel centre; a centre on a quadrilateral's diagonal belongs to its
                // first half only.
                const double b1 = ((cx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (cy - y[0])) / area;
                const double b2 = ((x[1] - x[0]) * (cy - y[0]) - (cx - x[0]) * (y[1] - y[0])) / area;
                const double b0 = 1.0 - b1 - b2;
                if (b0 < 0 || b1 < 0 || b2 < 0 || (secondHalf && b2 == 0)) continue;
                float colour[4];
                Sample(source, b0 * u[0] + b1 * u[1] + b2 * u[2], b0 * v[0] + b1 * v[1] + b2 * v[2], linear, colour);
                const float alpha = static_cast<float>(b0 * a[0] + b1 * a[1] + b2 * a[2]);
                float* dst = out.At(px, py);
                for (int k = 0; k < 3; ++k) dst[k] = colour[k] * alpha + dst[k] * (1.0f - alpha);
                dst[3] = alpha * alpha + dst[3] * (1.0f - alpha);
            }
    };
    for (const CKvWarpMesh::Face& face : mesh.GetFaces()) {
        triangle(face.index[0], face.index[1], face.index[2], false);
        if (face.corners == 4) triangle(face.index[0], face.index[2], face.index[3], true);
    }
    return out;
}

}  // namespace

// ---- Effects ----

/// One entry of the engine's effect table: a built-in program (or chain of catalogue effects) with its
/// parameters, or the layers of a grading.
class CSoftwareEffect final : public CKvWalkEffect {
public:
    enum class EKind { Noop, Program, Catalogue, Lut, DeBayer, Grading };

    struct LayerProgram {
        std::uint32_t layerIndex = 0;
        std::unique_ptr<CKvLayerEvaluation> evaluation;
    };

    CSoftwareEffect(EKind kind, int inputs, EEffectSizing sizing, bool masked)
        : kind(kind), inputs(inputs), sizing(sizing), masked(masked) {}

    [[nodiscard]] int GetInputCount() const override { return inputs; }
    [[nodiscard]] EEffectSizing GetSizing() const override { return sizing; }
    void SetLocal(const char* name, double x, double y, double z, double w) override {
        const CKvString base(name);
        const double values[4] = {x, y, z, w};
        const char* letters[] = {".x", ".y", ".z", ".w"};
        for (int c = 0; c < 4; ++c) (void)parameters.SetVariable(base + CKvString(letters[c]), nullptr, values[c]);
    }
    void SetColourCoefficients(const std::array<float, 12>& rows) override {
        SetLocal("RCoeffs", rows[0], rows[1], rows[2], rows[3]);
        SetLocal("GCoeffs", rows[4], rows[5], rows[6], rows[7]);
        SetLocal("BCoeffs", rows[8], rows[9], rows[10], rows[11]);
    }
    void SetLutScaleOffset(const CKvWalkSurface&) override {}  // bound with the LUT at each draw

    EKind kind;
    int inputs;
    EEffectSizing sizing;
    bool masked;
    const CKvCpuEffect* program = nullptr;  // Program
    std::int32_t pattern = 0;               // DeBayer: the Bayer pattern code it interpolates
    std::vector<CKvString> chain;           // Catalogue, DeBayer: effect names run as one chain
    CKvScriptInterpreter parameters;        // the locals, and "phase"
    CKvRef<CKvGrading> grading;             // Grading: held for the effect's life
    std::vector<LayerProgram> layers;       // Grading: one per layer that is not neutral
    std::uint64_t lastUsed = 0;
};

// ---- The engine ----

class CKvSoftwareCompositingEngine::Impl final : public IKvWalkEngine, public IKvSharedDataListener {
public:
    explicit Impl(CKvSoftwareCompositingEngine& owner)
        : m_owner(owner), m_deBayerQuality(ReadDeBayerAlgorithmSetting()) {
        RegisterBuiltIns();
        SharedDataListeners().Add(this);
    }
    ~Impl() override { SharedDataListeners().Remove(this); }

    // IKvSharedDataListener: may be called from any thread; applied at the start of the next render.
    void OnSharedDataChanged(const CKvRunTimeTypeInfo& object) override {
        std::lock_guard lock(m_noticeMutex);
        m_changed.push_back(&object);
    }
    void OnObjectDestroyed(const CKvRunTimeTypeInfo& object) override {
        std::lock_guard lock(m_noticeMutex);
        m_destroyed.push_back(&object);
    }

    bool Render(const CKvRenderRequest& request) {
        m_lastErrorDetail = 0;
        ++m_renderCount;
        ApplyNotices();
        if (!request.target && !request.composition.IsEmpty()) {
            m_lastError = static_cast<std::uint32_t>(ERenderError::FinalPassFailed);
            return false;
        }
        CKvColourProbe& probe = m_owner.GetCurrentProbe();
        m_probe = probe.requested ? &probe : nullptr;
        m_lastError = CKvCompositionWalk::RunForEngine(*this, request, m_probe != nullptr);
        PruneEffects();
        return m_lastError == 0;
    }

    // IKvWalkEngine
    void BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) override {
        m_request = &request;
        m_crop = crop;
        m_filter = CKvEnvironment::Instance().GetUserSettings().GetInt(CKvString("Application.OpenGLBlitter.Filtering"),
                                                                       1) != 0;
        m_readoutClient = request.readoutEnabled ? m_readoutClients[request.readoutSlot & 1] : nullptr;
        m_readoutImage = request.readoutEnabled ? &m_readoutImages[request.readoutSlot & 1] : nullptr;
    }
    CKvWalkEffect* FindEffect(const CKvString& name) override {
        const auto it = m_effects.find(Key(name));
        if (it == m_effects.end()) return nullptr;
        it->second->lastUsed = m_renderCount;
        return it->second.get();
    }
    CKvWalkEffect* AddGradingEffect(const CKvString& name, CKvGrading& grading) override {
        auto effect =
            std::make_unique<CSoftwareEffect>(CSoftwareEffect::EKind::Grading, 1, EEffectSizing::Canvas, true);
        effect->grading = CKvRef<CKvGrading>::Retain(&grading);
        BuildLayerPrograms(*effect);
        effect->lastUsed = m_renderCount;
        CSoftwareEffect* raw = effect.get();
        m_effects[Key(name)] = std::move(effect);
        return raw;
    }
    const CKvWalkEffect* GetNoopEffect() const override { return m_noop; }

    CKvRef<CKvWalkSurface> MakeFrameSurface(CKvFrameBuffer& frame) override { return MakeRef<CSurface>(frame); }
    CKvRef<CKvWalkSurface> FindCachedLut(const CKvString& path) override {
        const auto it = m_luts.find(std::string(path.GetText()));
        if (it == m_luts.end()) return {};
        return MakeRef<CSurface>(it->second, KindOf(*it->second));
    }
    CKvRef<CKvWalkSurface> MakeLutSurface(const CKvString& path) override {
        std::shared_ptr<CKvLut> lut = LoadLut(path);
        if (!lut) throw ERenderError::LutUnreadable;
        return MakeRef<CSurface>(lut, KindOf(*lut));
    }
    CKvRef<CKvWalkSurface> MakeColourSurface(const std::array<float, 4>& rgba) override {
        Picture picture(m_request->canvasWidth, m_request->canvasHeight);
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
            std::copy(rgba.begin(), rgba.end(), &picture.pixels[i]);
        return MakeRef<CSurface>(std::move(picture));
    }

    CKvWalkDrawResult Draw(CKvWalkEffect& walkEffect, const std::vector<CKvWalkSurface*>& inputs,
                           const CKvWalkDraw& draw) override;
    bool DrawStereoGrid(CKvRef<CKvWalkSurface>& surface, int setting) override;
    void ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) override;
    void EndWalk() override { m_request = nullptr; }

    void RegisterDeBayer();
    void InvalidateFile(const CKvString& path) {
        for (auto& [name, effect] : m_effects)
            for (CSoftwareEffect::LayerProgram& program : effect->layers) program.evaluation->InvalidateFile(path);
        m_luts.erase(std::string(path.GetText()));
    }
    [[nodiscard]] std::uint64_t LutBytes() const {
        std::uint64_t bytes = 0;
        for (const auto& [path, lut] : m_luts)
            for (const CKvLut* table = lut.get(); table; table = table->GetNext())
                bytes += table->GetData().size_bytes();
        return bytes;
    }

    CKvSoftwareCompositingEngine& m_owner;
    int m_deBayerQuality;         // "Application.OpenGLBlitter.DeBayerAlgorithm" at construction, 3 when unset
    std::uint32_t m_threads = 0;  // 0: the machine's default
    bool m_maskTexture = false;
    bool m_reportEnabled = false;
    bool m_reportWaiting = true;
    CKvString m_report;
    std::uint32_t m_lastError = 0;
    std::uint32_t m_lastErrorDetail = 0;
    std::uint32_t m_passCount = 0;
    std::array<CKvThread*, 2> m_readoutClients{};
    std::array<CKvImageBuffer, 2> m_readoutImages;

private:
    static std::string Key(const CKvString& name) {
        CKvString upper = name;
        upper.MakeUpper();
        return std::string(upper.GetText());
    }
    void Register(const char* name, std::unique_ptr<CSoftwareEffect> effect) {
        effect->lastUsed = UINT64_MAX;  // built-ins are never pruned
        m_effects[Key(CKvString(name))] = std::move(effect);
    }
    void RegisterBuiltIns();
    void BuildLayerPrograms(CSoftwareEffect& effect);
    void ApplyNotices();
    void PruneEffects();
    void Report(const CKvString& markup) {
        if (markup.IsEmpty()) return;
        m_report = markup;
        m_reportWaiting = true;
    }

    std::shared_ptr<CKvLut> LoadLut(const CKvString& path) {
        const std::string key(path.GetText());
        if (const auto it = m_luts.find(key); it != m_luts.end()) return it->second;
        auto lut = std::make_shared<CKvLut>();
        if (!lut->Load(path, false, ELutKind::Any, true)) return nullptr;
        m_luts[key] = lut;
        return lut;
    }

    /// The surface at the size of the pass, through its transform when asked; flips always apply.
    Picture Bind(CSurface& surface, std::int32_t width, std::int32_t height, bool transformByMatrix);
    /// Runs `names` (or the program) over the picture; false with a report when the machine refuses.
    bool RunChain(const std::vector<CKvString>& names, const CKvCpuEffect* program, Picture& source, Picture& result,
                  CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters, const std::uint8_t* options,
                  std::uint32_t mode);
    bool DrawGrading(CSoftwareEffect& effect, Picture& picture, const CKvWalkDraw& draw);
    /// The raw camera passes, which read the mosaic as one channel.
    bool RunRaw(CSoftwareEffect& effect, CSurface& input, Picture& picture, Picture& out, CKvCpuShaderMachine& machine);
    void FillReadout(CSurface* input);
    void ServeProbe(const Picture& picture) {
        if (!m_probe || !m_probe->requested) return;
        const std::int32_t x = std::clamp(m_probe->x, 0, std::max(picture.width - 1, 0));
        const std::int32_t y = std::clamp(m_probe->y, 0, std::max(picture.height - 1, 0));
        if (picture.width > 0 && picture.height > 0) std::copy_n(picture.At(x, y), 4, m_probe->rgba.begin());
        m_probe->requested = false;
        m_probe->ready = true;
    }

    const CKvRenderRequest* m_request = nullptr;
    CKvRect m_crop;
    bool m_filter = true;
    CKvColourProbe* m_probe = nullptr;
    CKvThread* m_readoutClient = nullptr;
    CKvImageBuffer* m_readoutImage = nullptr;
    std::unordered_map<std::string, std::unique_ptr<CSoftwareEffect>> m_effects;
    CSoftwareEffect* m_noop = nullptr;
    std::map<std::string, std::shared_ptr<CKvLut>> m_luts;  // by resolved path
    std::uint64_t m_renderCount = 0;
    std::mutex m_noticeMutex;
    std::vector<const CKvRunTimeTypeInfo*> m_changed;    // by m_noticeMutex
    std::vector<const CKvRunTimeTypeInfo*> m_destroyed;  // by m_noticeMutex
};

void CKvSoftwareCompositingEngine::Impl::RegisterBuiltIns() {
    using K = CSoftwareEffect::EKind;
    auto noop = std::make_unique<CSoftwareEffect>(K::Noop, 1, EEffectSizing::Canvas, true);
    m_noop = noop.get();
    Register("*noop", std::move(noop));
    const struct {
        const char* name;
        int inputs;
        bool masked;
    } programs[] = {
        {"*over", 2, true},        {"*overp", 2, true},        {"*fade", 2, true},          {"*copyalpha", 2, true},
        {"*patternodd", 1, true},  {"*patterneven", 1, true},  {"*scanlinesodd", 1, true},  {"*scanlineseven", 1, true},
        {"*columnsodd", 1, true},  {"*columnseven", 1, true},  {"*blendbg", 1, true},       {"*diffmapbg", 1, true},
        {"*diffmapfg", 1, true},   {"*mesh", 1, true},         {"*xform", 1, true},         {"*mainctx", 1, true},
        {"*anaglyphred", 1, true}, {"*anaglyphcyan", 1, true}, {"*colorspace422", 1, false}};
    for (const auto& entry : programs) {
        auto effect = std::make_unique<CSoftwareEffect>(K::Program, entry.inputs, EEffectSizing::Canvas, entry.masked);
        effect->program = FindBuiltInProgram(CKvString(entry.name));
        Register(entry.name, std::move(effect));
    }
    for (int view = 1; view <= 38; ++view) {
        const CKvString name = CKvString("*channelview") + CKvString::FromInt(view);
        auto effect = std::make_unique<CSoftwareEffect>(K::Program, 1, EEffectSizing::Canvas, true);
        effect->program = FindBuiltInProgram(name);
        Register(name.GetText(), std::move(effect));
    }
    const struct {
        const char* name;
        std::vector<CKvString> chain;
        EEffectSizing sizing;
        bool masked;
    } catalogue[] = {
        {"*colorspace", {CKvString("colorspace")}, EEffectSizing::Canvas, false},
        {"*fwindow", {CKvString("FloatingWindow")}, EEffectSizing::Canvas, false},
        {"*rawgain", {CKvString("RAWGain")}, EEffectSizing::FirstInput, false},
        {"*debayerNONE", {CKvString("DeBayerNONE")}, EEffectSizing::Canvas, false},
        {"*alexalogc", {CKvString("AlexaLogC.RGB")}, EEffectSizing::Canvas, false},
        {"*artifactremover",
         {CKvString("ArtifactRemoverPass1"), CKvString("ArtifactRemoverPass2")},
         EEffectSizing::Canvas,
         false},
    };
    for (const auto& entry : catalogue) {
        auto effect = std::make_unique<CSoftwareEffect>(K::Catalogue, 1, entry.sizing, entry.masked);
        effect->chain = entry.chain;
        Register(entry.name, std::move(effect));
    }
    for (const char* name : {"*lut3d", "*lut1d", "*lut1d3d"})
        Register(name, std::make_unique<CSoftwareEffect>(K::Lut, 2, EEffectSizing::Canvas, true));
    RegisterDeBayer();
}

void CKvSoftwareCompositingEngine::Impl::RegisterDeBayer() {
    // Quality 1 bilinear, 2 gradient-corrected, 3 and 4 adaptive in two passes, anything else a plain copy.
    const struct {
        const char* order;
        std::int32_t pattern;
        const char* first;
        const char* second;
    } orders[] = {{"GRBG", 4, "HQDeBayerGC", "HQDeBayerRB"},
                  {"GBRG", 1, "HQDeBayerGC", "HQDeBayerBR"},
                  {"RGGB", 3, "HQDeBayerCG", "HQDeBayerRB"},
                  {"BGGR", 2, "HQDeBayerCG", "HQDeBayerBR"}};
    for (const auto& entry : orders) {
        auto effect =
            std::make_unique<CSoftwareEffect>(CSoftwareEffect::EKind::DeBayer, 1, EEffectSizing::FirstInput, false);
        switch (m_deBayerQuality) {
            case 1:
                effect->chain = {CKvString("LQDeBayer") + CKvString(entry.order)};
                break;
            case 2:
                effect->chain = {CKvString("SQDeBayer") + CKvString(entry.order)};
                break;
            case 3:
            case 4:
                effect->chain = {CKvString(entry.first), CKvString(entry.second)};
                break;
            default:
                effect->chain = {CKvString("DeBayerNONE")};
                break;
        }
        effect->pattern = entry.pattern;
        Register((std::string("*debayer") + entry.order).c_str(), std::move(effect));
    }
}

void CKvSoftwareCompositingEngine::Impl::BuildLayerPrograms(CSoftwareEffect& effect) {
    effect.layers.clear();
    const CKvGrading& grading = *effect.grading;
    for (std::uint32_t i = 0; i < grading.GetLayerCount(); ++i) {
        const CKvGradingLayer* layer = grading.FindLayer(i);
        if (!layer || layer->IsNeutral()) continue;
        effect.layers.push_back({i, std::make_unique<CKvLayerEvaluation>()});
    }
}

void CKvSoftwareCompositingEngine::Impl::ApplyNotices() {
    std::vector<const CKvRunTimeTypeInfo*> changed, destroyed;
    {
        std::lock_guard lock(m_noticeMutex);
        changed.swap(m_changed);
        destroyed.swap(m_destroyed);
    }
    if (changed.empty() && destroyed.empty()) return;
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        CSoftwareEffect& effect = *it->second;
        bool drop = false;
        if (effect.grading) {
            const CKvGrading* grading = effect.grading.Get();
            for (const CKvRunTimeTypeInfo* object : destroyed)
                if (object == static_cast<const CKvRunTimeTypeInfo*>(grading)) drop = true;
            if (!drop) {
                bool rebuild = false;
                for (const CKvRunTimeTypeInfo* object : changed)
                    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i)
                        if (object == static_cast<const CKvRunTimeTypeInfo*>(grading->FindLayer(i))) rebuild = true;
                for (const CKvRunTimeTypeInfo* object : destroyed)
                    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i)
                        if (object == static_cast<const CKvRunTimeTypeInfo*>(grading->FindLayer(i))) rebuild = true;
                if (rebuild) BuildLayerPrograms(effect);
            }
        }
        it = drop ? m_effects.erase(it) : std::next(it);
    }
}

void CKvSoftwareCompositingEngine::Impl::PruneEffects() {
    // Effects of gradings are named by their stamps, so every edit makes a new one: keep those of the last
    // renders only.
    constexpr std::uint64_t kKeptRenders = 64;
    for (auto it = m_effects.begin(); it != m_effects.end();)
        it = it->second->grading && it->second->lastUsed + kKeptRenders < m_renderCount ? m_effects.erase(it)
                                                                                        : std::next(it);
}

Picture CKvSoftwareCompositingEngine::Impl::Bind(CSurface& surface, std::int32_t width, std::int32_t height,
                                                 bool transformByMatrix) {
    const Picture& source =
        surface.GetKind() == CKvWalkSurface::EKind::InputFrame ? surface.Pixels() : surface.Target();
    Picture out(width, height);
    const std::int32_t sw = source.width, sh = source.height;
    // The part of the source that the pass shows, centred, as the engine on screen binds it.
    const std::int32_t left = (sw - width) / 2, top = (sh - height) / 2;
    const bool flipH = surface.flipHorizontal, flipV = surface.flipVertical;
    const CKvTransform2D& transform = surface.transform;
    const bool warp = transformByMatrix && (!transform.IsIdentity() || transform.GetCrop().IsActive());
    if (!warp) {
        for (std::int32_t y = 0; y < height; ++y) {
            std::int32_t sy = top + y;
            if (flipV) sy = top + (height - 1 - y);
            if (sy < 0 || sy >= sh) continue;
            for (std::int32_t x = 0; x < width; ++x) {
                std::int32_t sx = left + x;
                if (flipH) sx = left + (width - 1 - x);
                if (sx < 0 || sx >= sw) continue;
                std::copy_n(source.At(sx, sy), 4, out.At(x, y));
            }
        }
        return out;
    }
    CKvRect crop{0, 0, width, height};
    if (transform.GetCrop().IsActive()) {
        CKvRect rect;
        if (transform.GetCrop().GetRect(width, height, rect)) (void)crop.Intersect(rect);
    }
    const bool linear = surface.mayBeFiltered && m_filter;
    const double cx = width * 0.5, cy = height * 0.5;
    const double scx = sw * 0.5, scy = sh * 0.5;
    // The picture is drawn as one quad: the shown part widened by the margin the source has on both sides of it.
    // Pixels whose centre the quad does not cover stay transparent (a centre on its left or top edge is covered,
    // one on its right or bottom edge is not), as the screen rasterises it.
    const double marginX = std::max(0, std::min(left, sw - left - width));
    const double marginY = std::max(0, std::min(top, sh - top - height));
    const double quadLeft = left - marginX, quadRight = left + width + marginX;
    const double quadTop = top - marginY, quadBottom = top + height + marginY;
    for (std::int32_t y = crop.top; y < crop.bottom; ++y) {
        for (std::int32_t x = crop.left; x < crop.right; ++x) {
            double u = 0, v = 0;
            transform.ApplyInverse(x + 0.5 - cx, y + 0.5 - cy, u, v);
            u += scx;
            v += scy;
            if (u < quadLeft || u >= quadRight || v < quadTop || v >= quadBottom) continue;
            if (flipH) u = 2.0 * left + width - u;
            if (flipV) v = 2.0 * top + height - v;
            Sample(source, u, v, linear, out.At(x, y));
        }
    }
    return out;
}

bool CKvSoftwareCompositingEngine::Impl::RunChain(const std::vector<CKvString>& names, const CKvCpuEffect* program,
                                                  Picture& source, Picture& result, CKvCpuShaderMachine& machine,
                                                  CKvScriptInterpreter& parameters, const std::uint8_t* options,
                                                  std::uint32_t mode) {
    if (m_threads) machine.SetThreadCount(m_threads);
    result = Picture(source.width, source.height);
    if (source.width <= 0 || source.height <= 0) return true;
    std::unique_ptr<CKvImageBuffer> in = Wrap(source);
    std::unique_ptr<CKvImageBuffer> out = Wrap(result);
    bool ok = false;
    if (program) {
        const CKvShaderProgram built = BuildCpuEffect(*program, options, mode);
        ok = machine.RunPrograms(out.get(), in.get(), &built, 1, &parameters, {});
    } else {
        ok = machine.Run(out.get(), in.get(), names.data(), static_cast<std::uint32_t>(names.size()), &parameters, {},
                         options, mode);
    }
    m_passCount += static_cast<std::uint32_t>(program ? 1 : names.size());
    if (!ok) {
        CKvString report("<h4>");
        report.Append(CKvLayerEvaluation::EscapeMarkup(machine.LastError()).GetText());
        report.Append("</h4>");
        Report(report);
    }
    return ok;
}

CKvWalkDrawResult CKvSoftwareCompositingEngine::Impl::Draw(CKvWalkEffect& walkEffect,
                                                           const std::vector<CKvWalkSurface*>& inputs,
                                                           const CKvWalkDraw& draw) {
    auto& effect = static_cast<CSoftwareEffect&>(walkEffect);
    CKvWalkDrawResult result;
    if (inputs.size() < static_cast<std::size_t>(effect.inputs)) return result;
    if (draw.readout) FillReadout(AsSurface(inputs[effect.inputs > 1 ? inputs.size() - 2 : inputs.size() - 1]));

    CSurface* first = AsSurface(inputs.front());
    if (!first || first->GetKind() == CKvWalkSurface::EKind::Lut) {
        result.ok = true;  // nothing to show: the layer is empty from here
        return result;
    }
    std::int32_t width = m_request->canvasWidth, height = m_request->canvasHeight;
    if (effect.sizing == EEffectSizing::FirstInput)
        (void)first->GetPictureSize(width, height);
    else if (effect.sizing == EEffectSizing::Output) {
        width = m_request->outputWidth;
        height = m_request->outputHeight;
    }
    Picture base = Bind(*first, width, height, draw.transformByMatrix);
    if (draw.mesh) base = WarpThroughMesh(base, *draw.mesh, first->mayBeFiltered && m_filter);
    (void)effect.parameters.SetVariable(CKvString("phase"), nullptr, draw.phase);
    CKvCpuShaderMachine machine;
    Picture out;
    bool ok = true;
    using K = CSoftwareEffect::EKind;
    switch (effect.kind) {
        case K::Noop:
            out = std::move(base);
            break;
        case K::Program: {
            Picture top;
            if (effect.inputs > 1) {
                CSurface* second = AsSurface(inputs[1]);
                top = second ? Bind(*second, width, height, draw.transformByMatrix) : Picture(width, height);
                ok = machine.SetTexture(1, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1,
                                        kRectangle, 4, top.pixels.data(), false);
            }
            ok = ok && RunChain({}, effect.program, base, out, machine, effect.parameters, nullptr, 0);
            break;
        }
        case K::Catalogue:
        case K::DeBayer: {
            // The Log C program of the processor names its pre-gain "invPrescale".
            if (effect.chain.front().EqualsNoCase("AlexaLogC.RGB")) {
                const double g = effect.parameters.GetVariable(CKvString("invPreGain.x"), 1.0);
                effect.SetLocal("invPrescale", g, g, g, g);
            }
            const bool raw = effect.kind == K::DeBayer || effect.chain.front().EqualsNoCase("RAWGain") ||
                             effect.chain.front().EqualsNoCase("DeBayerNONE");
            ok = raw ? RunRaw(effect, *first, base, out, machine)
                     : RunChain(effect.chain, nullptr, base, out, machine, effect.parameters, nullptr, 0);
            break;
        }
        case K::Lut: {
            CSurface* lutSurface = AsSurface(inputs[1]);
            if (!lutSurface || !lutSurface->Lut()) {
                out = std::move(base);
                break;
            }
            const CKvLut& lut = *lutSurface->Lut();
            const char* name = !lut.Is3D() ? "Korvex.LUT.1D" : lut.GetNext() ? "Korvex.LUT.1D3D" : "Korvex.LUT.3D";
            ok = BindLut(machine, effect.parameters, lut, 1) &&
                 RunChain({CKvString(name)}, nullptr, base, out, machine, effect.parameters, nullptr, 0);
            break;
        }
        case K::Grading:
            out = std::move(base);
            ok = DrawGrading(effect, out, draw);
            break;
    }
    if (!ok) return result;
    // Masks limit the built-in effects that take them.
    if (effect.kind != K::Grading && effect.kind != K::Noop && effect.masked && !draw.masks->empty()) {
        Picture input = Bind(*first, width, height, draw.transformByMatrix);
        const std::vector<float> mask = MaskCoverage(*draw.masks, width, height);
        Composite(input, out, 1.0f, 0, mask.data(), false);
        ++m_passCount;
    }
    if (draw.lastTerm) ServeProbe(out);
    result.ok = true;
    result.surface = MakeRef<CSurface>(std::move(out));
    return result;
}

bool CKvSoftwareCompositingEngine::Impl::RunRaw(CSoftwareEffect& effect, CSurface& input, Picture& picture,
                                                Picture& out, CKvCpuShaderMachine& machine) {
    // The mosaic as one float channel (the site values; a drawn picture holds them in every channel).
    const CKvPixelFormat single(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    auto mosaic = CKvImageBuffer::Create(static_cast<std::uint32_t>(picture.width),
                                         static_cast<std::uint32_t>(picture.height), single);
    std::uint8_t* const* rows = mosaic ? mosaic->GetWritableRows() : nullptr;
    if (!rows) return false;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<float*>(rows[y]);
        for (std::int32_t x = 0; x < picture.width; ++x) row[x] = picture.At(x, y)[0];
    }
    // The engine on screen samples a bottom-up frame as its rows are stored, and the walk chose the pattern and
    // the gains for that order; this engine reads every frame upright, so it takes them back.
    const CKvFrameBuffer* frame = input.GetInputFrame();
    const bool storedBottomUp = frame && !frame->IsTopToBottom();
    std::vector<CKvString> chain = effect.chain;
    CKvScriptInterpreter* parameters = &effect.parameters;
    CKvScriptInterpreter upright;
    if (storedBottomUp && effect.kind == CSoftwareEffect::EKind::DeBayer) {
        static constexpr const char* kSwapped[5] = {"", "*debayerRGGB", "*debayerGRBG", "*debayerGBRG", "*debayerBGGR"};
        if (effect.pattern >= 1 && effect.pattern <= 4)
            if (auto* swapped = static_cast<CSoftwareEffect*>(FindEffect(CKvString(kSwapped[effect.pattern]))))
                chain = swapped->chain;
    } else if (storedBottomUp && chain.front().EqualsNoCase("RAWGain")) {
        const CKvString name("gain4");
        const double x = effect.parameters.GetVariable(CKvString("gain4.x"), 1);
        const double y = effect.parameters.GetVariable(CKvString("gain4.y"), 1);
        const double z = effect.parameters.GetVariable(CKvString("gain4.z"), 1);
        const double w = effect.parameters.GetVariable(CKvString("gain4.w"), 1);
        const double values[4] = {z, w, x, y};
        const char* letters[] = {".x", ".y", ".z", ".w"};
        for (int c = 0; c < 4; ++c) (void)upright.SetVariable(name + CKvString(letters[c]), nullptr, values[c]);
        parameters = &upright;
    }
    if (m_threads) machine.SetThreadCount(m_threads);
    out = Picture(picture.width, picture.height);
    std::unique_ptr<CKvImageBuffer> result = Wrap(out);
    m_passCount += static_cast<std::uint32_t>(chain.size());
    if (machine.Run(result.get(), mosaic.get(), chain.data(), static_cast<std::uint32_t>(chain.size()), parameters, {}))
        return true;
    CKvString report("<h4>");
    report.Append(CKvLayerEvaluation::EscapeMarkup(machine.LastError()).GetText());
    report.Append("</h4>");
    Report(report);
    return false;
}

bool CKvSoftwareCompositingEngine::Impl::DrawGrading(CSoftwareEffect& effect, Picture& picture,
                                                     const CKvWalkDraw& draw) {
    const CKvGrading& grading = *effect.grading;
    for (CSoftwareEffect::LayerProgram& program : effect.layers) {
        const CKvGradingLayer* layer = grading.FindLayer(program.layerIndex);
        if (!layer) continue;
        CKvLayerEvaluation& evaluation = *program.evaluation;
        if (evaluation.Update(*layer, draw.pixelSize) != CKvLayerEvaluation::EUpdate::Unchanged && m_reportEnabled)
            Report(evaluation.GetReport());
        if (evaluation.GetMinPixelSize() > draw.pixelSize + 1e-9) continue;  // shown as it is at this size

        CKvCpuShaderMachine machine;
        // The script's variables are the passes' parameters; LUT scales go in beside them.
        CKvScriptInterpreter& parameters = const_cast<CKvScriptInterpreter&>(evaluation.GetScript());
        std::array<std::uint8_t, 16> lutKinds{};
        bool texturesOk = true;
        for (const CKvLayerTexture& texture : evaluation.GetTextures()) {
            std::shared_ptr<CKvLut> lut = LoadLut(texture.path);
            if (!lut || texture.unit >= CKvCpuShaderMachine::kUnitCount ||
                !BindLut(machine, parameters, *lut, texture.unit)) {
                texturesOk = false;
                continue;
            }
            lutKinds[texture.unit] = lut->Is3D() ? (lut->GetNext() ? 3 : 2) : 1;
        }
        if (!texturesOk) {
            // The layer cannot be drawn without its table: it leaves the picture as it is, and the detail says why.
            m_lastErrorDetail = 1;
            continue;
        }
        for (const auto& entry : evaluation.GetLookupTables()) {
            const CKvShaderLookupTable& table = *entry.value;
            if (!machine.SetTexture(table.GetUnit(), CKvShaderLookupTable::kWidth, table.GetRows(), 1,
                                    static_cast<std::int32_t>(ETextureTarget::Texture2D), 4, table.GetData().data(),
                                    false))
                return false;
        }
        std::vector<CKvString> names;
        CKvLayerEvaluation::BuiltInOptions options;
        bool haveOptions = false;
        for (const CKvString& pass : evaluation.GetPasses()) {
            CKvString name = pass;
            if (name.EqualsNoCase("Korvex.LUT.Adaptive")) {
                const std::uint8_t kind = lutKinds[1];
                name = CKvString(kind == 0   ? "passThrough"
                                 : kind == 1 ? "Korvex.LUT.1D"
                                 : kind == 2 ? "Korvex.LUT.3D"
                                             : "Korvex.LUT.1D3D");
            }
            if (!FindCpuEffect(name)) {
                if (m_reportEnabled) Report(CKvLayerEvaluation::MissingShaderReport(pass));
                continue;  // the pass lets the picture through
            }
            if (!haveOptions && name.StartsWith(CKvString("Korvex."), false)) {
                options = evaluation.GetBuiltInOptions(name, lutKinds);
                haveOptions = true;
            }
            names.push_back(name);
        }
        if (names.empty()) continue;
        // Unit 1 is the layer's unprocessed input unless the template binds a table there.
        if (!machine.Unit(1).IsBound() && !machine.SetTexture(1, static_cast<std::uint32_t>(picture.width),
                                                              static_cast<std::uint32_t>(picture.height), 1, kRectangle,
                                                              4, picture.pixels.data(), false))
            return false;
        Picture result;
        if (!RunChain(names, nullptr, picture, result, machine, parameters, options.bytes.data(), options.mode))
            return false;
        const bool masked = evaluation.GetMaskMode() != 0 && !draw.masks->empty();
        if (masked || evaluation.GetAlphaMode() != 0 || evaluation.GetOpacity() < 0.999999999f) {
            std::vector<float> mask;
            if (masked) mask = MaskCoverage(*draw.masks, picture.width, picture.height);
            Composite(picture, result, evaluation.GetOpacity(), evaluation.GetAlphaMode(),
                      masked ? mask.data() : nullptr, evaluation.GetMaskMode() == 2);
            ++m_passCount;
        }
        if (m_probe && m_probe->requested && m_probe->layer == layer) ServeProbe(picture);
        picture = std::move(result);
    }
    return true;
}

void CKvSoftwareCompositingEngine::Impl::FillReadout(CSurface* input) {
    if (!m_readoutImage) return;
    if (m_readoutClient) (void)m_readoutClient->Wait();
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
        Picture& picture = input->Target();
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
    CSurface* surface = AsSurface(walkSurface.Get());
    if (surface->GetKind() != CKvWalkSurface::EKind::Target) {
        if (surface->GetKind() == CKvWalkSurface::EKind::Lut) return false;
        walkSurface = MakeRef<CSurface>(Bind(*surface, m_request->canvasWidth, m_request->canvasHeight, true));
        surface = AsSurface(walkSurface.Get());
    }
    // Offsets 0, 16 cells across, lines of one pixel in red, green and blue for the three settings.
    static constexpr float kColours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    Picture& picture = surface->Target();
    const double w = picture.width, h = picture.height;
    const double step = w / 16.0;
    if (step <= 0) return true;
    const double x0 = w * 0.5;  // the offset is 0 in every default setting
    const auto vertical = [&](double x) {
        const std::int32_t column = static_cast<std::int32_t>(std::floor(x));
        if (column < 0 || column >= picture.width) return;
        for (std::int32_t y = 0; y < picture.height; ++y) std::copy_n(kColours[setting], 4, picture.At(column, y));
    };
    const auto horizontal = [&](double y) {
        const std::int32_t row = static_cast<std::int32_t>(std::floor(y));
        if (row < 0 || row >= picture.height) return;
        for (std::int32_t x = 0; x < picture.width; ++x) std::copy_n(kColours[setting], 4, picture.At(x, row));
    };
    for (double x = x0; x >= -1; x -= step) vertical(x);
    for (double x = x0 + step; x <= w + 1; x += step) vertical(x);
    for (double y = h * 0.5; y >= -1; y -= step) horizontal(y);
    for (double y = h * 0.5 + step; y <= h + 1; y += step) horizontal(y);
    return true;
}

void CKvSoftwareCompositingEngine::Impl::ReadBack(const CKvWalkSurface& walkSurface, const CKvRect& rect,
                                                  CKvFrameBuffer& target) {
    auto& surface = const_cast<CSurface&>(static_cast<const CSurface&>(walkSurface));
    if (surface.GetKind() == CKvWalkSurface::EKind::Lut) throw ERenderError::FinalPassFailed;
    const Picture& picture = surface.Target();
    CKvImageBuffer* image = target.IsKindOf<CKvImageBuffer>() ? static_cast<CKvImageBuffer*>(&target) : nullptr;
    std::unique_ptr<CKvImageBuffer> view;
    if (!image) {
        view = std::make_unique<CKvImageBuffer>(target);
        image = view.get();
    }
    if (!image->MakeUnique()) throw ERenderError::FinalPassFailed;
    const std::uint32_t w = image->GetWidth(), h = image->GetHeight();
    std::vector<float> row(std::size_t(w) * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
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

// ---- The interface ----

CKvSoftwareCompositingEngine::CKvSoftwareCompositingEngine() : m_impl(std::make_unique<Impl>(*this)) {}
CKvSoftwareCompositingEngine::~CKvSoftwareCompositingEngine() = default;

void CKvSoftwareCompositingEngine::SetThreadCount(std::uint32_t threads) {
    m_impl->m_threads = std::max(threads, 1u);
}
bool CKvSoftwareCompositingEngine::IsMaskTextureEnabled() const {
    return m_impl->m_maskTexture;
}
void CKvSoftwareCompositingEngine::EnableMaskTexture(bool enable) {
    m_impl->m_maskTexture = enable;
}
int CKvSoftwareCompositingEngine::GetDeBayerQuality() const {
    return m_impl->m_deBayerQuality;
}
void CKvSoftwareCompositingEngine::SetDeBayerQuality(int quality) {
    if (quality == m_impl->m_deBayerQuality) return;
    m_impl->m_deBayerQuality = quality;
    m_impl->RegisterDeBayer();
}
bool CKvSoftwareCompositingEngine::Render(const CKvRenderRequest& request) {
    return m_impl->Render(request);
}
std::uint32_t CKvSoftwareCompositingEngine::GetLastError() const {
    return m_impl->m_lastError;
}
std::uint32_t CKvSoftwareCompositingEngine::GetLastErrorDetail() const {
    return m_impl->m_lastErrorDetail;
}
bool CKvSoftwareCompositingEngine::IsErrorReportEnabled() const {
    return m_impl->m_reportEnabled;
}
void CKvSoftwareCompositingEngine::EnableErrorReport(bool enable) {
    m_impl->m_reportEnabled = enable;
}
bool CKvSoftwareCompositingEngine::HasErrorReport() const {
    return m_impl->m_reportWaiting;
}
CKvString CKvSoftwareCompositingEngine::TakeErrorReport() {
    m_impl->m_reportWaiting = false;
    return m_impl->m_report;
}
std::uint64_t CKvSoftwareCompositingEngine::GetTextureMemoryUsage() const {
    return m_impl->LutBytes();
}
std::uint32_t CKvSoftwareCompositingEngine::TakePassCount() {
    const std::uint32_t count = m_impl->m_passCount;
    m_impl->m_passCount = 0;
    return count;
}
void CKvSoftwareCompositingEngine::InvalidateFile(const CKvString& path) {
    m_impl->m_report = CKvString();
    m_impl->m_reportWaiting = true;
    m_impl->InvalidateFile(path);
}
int CKvSoftwareCompositingEngine::SetReadoutClient(CKvThread* client, int slot) {
    const int index = static_cast<std::uint8_t>(slot) & 1;
    m_impl->m_readoutClients[index] = client;
    return index;
}
CKvImageBuffer* CKvSoftwareCompositingEngine::GetReadoutImage(const CKvThread* client) {
    for (int i = 0; i < 2; ++i)
        if (m_impl->m_readoutClients[i] == client && client) return &m_impl->m_readoutImages[i];
    return nullptr;
}
