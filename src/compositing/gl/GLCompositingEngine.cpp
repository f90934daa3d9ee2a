#include "compositing/gl/GLCompositingEngine.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>

#include "compositing/BuiltInPrograms.h"
#include "compositing/gl/BuiltInPrograms.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLEffect.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/GLSurface.h"
#include "compositing/gl/GLWarpMesh.h"
#include "compositing/gl/PixelBufferObject.h"
#include "core/Environment.h"
#include "core/Thread.h"
#include "core/settings/ObservableSettings.h"
#include "cpushader/ArbPrinter.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskRenderer.h"
#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"

namespace {

/// A destination rectangle in pixels; not whole where a transform centres an odd size on the origin.
struct QuadRect {
    double left, top, right, bottom;
    QuadRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    QuadRect(const CKvRect& rect) : QuadRect(rect.left, rect.top, rect.right, rect.bottom) {}  // NOLINT: a widening
};

/// Draws one quad over `dest` whose corners carry the three units' texture rectangles.
void DrawQuad(const QuadRect& dest, const CKvRect tex[3], float fog) {
    const double x[4] = {dest.left, dest.right, dest.right, dest.left};
    const double y[4] = {dest.top, dest.top, dest.bottom, dest.bottom};
    glBegin(GL_QUADS);
    for (int corner = 0; corner < 4; ++corner) {
        const bool right = corner == 1 || corner == 2;
        const bool bottom = corner >= 2;
        for (int unit = 0; unit < 3; ++unit)
            kvgl::MultiTexCoord2d(GL_TEXTURE0 + unit, right ? tex[unit].right : tex[unit].left,
                                  bottom ? tex[unit].bottom : tex[unit].top);
        kvgl::FogCoord(fog);
        glVertex2d(x[corner], y[corner]);
    }
    glEnd();
}

std::uint32_t BlendFactorOf(std::int32_t blend, bool source) {
    if (blend == 1) return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    return GL_ONE;
}

}  // namespace

std::string CKvGLCompositingEngine::Key(const CKvString& name) {
    std::string key(name.GetText());
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

CKvGLCompositingEngine::CKvGLCompositingEngine(CKvGLContext* context, CKvPixelBufferObject* pixelBuffer)
    : m_context(context), m_pixelBuffer(pixelBuffer), m_thread(std::this_thread::get_id()) {
    if (m_pixelBuffer) m_pixelBuffer->AddRef();
    SharedDataListeners().Add(this);
    const std::int32_t filtering =
        CKvEnvironment::Instance().GetUserSettings().GetInt("Application.OpenGLBlitter.Filtering", 1);
    m_filterEnabled = filtering != 0;
    m_alwaysFilter = std::uint32_t(filtering) > 1;
    RegisterBuiltIns();
    GLuint names[2] = {};
    glGenTextures(2, names);
    m_uploads[0].name = names[0];
    m_uploads[1].name = names[1];
    m_readoutImages[0] = std::make_unique<CKvImageBuffer>();
    m_readoutImages[1] = std::make_unique<CKvImageBuffer>();
    m_grids[0].colour = {0xFF, 0x00, 0x00, 0xFF};
    m_grids[1].colour = {0x00, 0xFF, 0x00, 0xFF};
    m_grids[2].colour = {0x00, 0x00, 0xFF, 0xFF};
}

CKvGLCompositingEngine::~CKvGLCompositingEngine() {
    SharedDataListeners().Remove(this);
    if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
    m_effects.clear();
    m_composite = {};
    m_plainCopy.reset();
    m_targets.clear();
    const GLuint uploads[2] = {m_uploads[0].name, m_uploads[1].name};
    glDeleteTextures(2, uploads);
    if (m_blankTexture) glDeleteTextures(1, &m_blankTexture);
    if (m_maskTexture) glDeleteTextures(1, &m_maskTexture);
    m_lutCache.clear();
    if (m_pixelBuffer) m_pixelBuffer->Release();
}

std::unique_ptr<CKvGLEffect> CKvGLCompositingEngine::MakeBuiltIn(const CKvString& text, std::int32_t inputs,
                                                                 bool masked) {
    CKvString programs = text;
    if (text.StartsWith("=")) {
        // Processor effects, printed as fragment programs: the twin of what the software engine runs.
        CKvString names = text.Mid(1), name;
        programs = CKvString();
        while (names.NextToken("|", name)) {
            const CKvString* printed = m_host.FindPassText(name);
            if (!printed) continue;
            if (!programs.IsEmpty()) programs.Append("|");
            programs.Append(printed->GetText());
        }
    }
    return std::make_unique<CKvGLEffect>(m_host, programs, inputs, !masked);
}

void CKvGLCompositingEngine::Register(const CKvString& name, std::unique_ptr<CKvGLEffect> effect) {
    m_effects[Key(name)] = std::move(effect);
}

void CKvGLCompositingEngine::RegisterBuiltIns() {
    std::uint32_t count = 0;
    const CKvGLBuiltInEffect* table = GetBuiltInEffects(count);
    // The programs that the software engine runs too are printed from the one description both engines share.
    const auto shared = [](const CKvString& name, const char* own) {
        if (const CKvCpuEffect* program = FindBuiltInProgram(name)) return PrintArbProgram(BuildCpuEffect(*program));
        return CKvString(own ? own : "");
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const CKvGLBuiltInEffect& entry = table[i];
        auto effect = MakeBuiltIn(shared(CKvString(entry.name), entry.text), entry.inputs, entry.masked);
        if (entry.sizedByInput) effect->SetSizing(EEffectSizing::FirstInput);
        if (CKvString(entry.name).EqualsNoCase("*mainctx")) effect->SetMainContext(true);
        if (entry.blend != 0)
            for (auto& program : effect->GetPrograms())
                program->SetBlend(true, BlendFactorOf(entry.blend, true), BlendFactorOf(entry.blend, false));
        CKvGLEffect* raw = effect.get();
        Register(CKvString(entry.name), std::move(effect));
        if (CKvString(entry.name).EqualsNoCase("*noop")) m_noop = raw;
        if (CKvString(entry.name).EqualsNoCase("*anaglyphcyan"))
            SetDeBayerQuality(
                CKvEnvironment::Instance().GetUserSettings().GetInt("Application.OpenGLBlitter.DeBayerAlgorithm", 3));
    }
    for (std::uint32_t view = 1; view < kChannelViewCount; ++view) {
        CKvString name;
        name.Format("*channelview%u", view);
        CKvString shared;
        shared.Format("channelview%u", view);
        const CKvCpuEffect* program = FindBuiltInProgram(shared);
        Register(name, MakeBuiltIn(program ? PrintArbProgram(BuildCpuEffect(*program)) : ChannelViewProgramText(view),
                                   1, true));
    }
}

void CKvGLCompositingEngine::SetDeBayerQuality(int quality) {
    if (quality == m_deBayerQuality && m_effects.count(Key("*debayerGRBG"))) return;
    m_deBayerQuality = quality;
    static const char* const kNames[] = {"*debayerGRBG", "*debayerGBRG", "*debayerRGGB", "*debayerBGGR"};
    for (std::uint32_t order = 0; order < 4; ++order) {
        auto effect = MakeBuiltIn(DeBayerPasses(quality, order), 1, false);
        effect->SetSizing(EEffectSizing::FirstInput);
        Register(CKvString(kNames[order]), std::move(effect));
    }
}

void CKvGLCompositingEngine::EnableMaskTexture(bool enable) {
    if (enable == m_maskTextureMode) return;
    m_maskTextureMode = enable;
    if (!enable) {
        m_maskRows = {};
        if (m_maskTexture) glDeleteTextures(1, &m_maskTexture);
        m_maskTexture = 0;
        m_maskBytes = 0;
    }
}

std::uint64_t CKvGLCompositingEngine::GetTextureMemoryUsage() const {
    std::uint64_t bytes = m_maskBytes;
    for (const auto& target : m_targets)
        bytes += std::uint64_t(target->GetWidth()) * target->GetHeight() * target->GetBytesPerPixel();
    return bytes;
}

std::uint32_t CKvGLCompositingEngine::TakePassCount() {
    const std::uint32_t count = m_passCount;
    m_passCount = 0;
    return count;
}

void CKvGLCompositingEngine::InvalidateFile(const CKvString& path) {
    m_host.ClearReport();
    m_host.ForgetFile(path);
    for (auto& [name, effect] : m_effects) effect->InvalidateFile(path);
}

int CKvGLCompositingEngine::SetReadoutClient(CKvThread* client, int slot) {
    const std::uint8_t index = std::uint8_t(slot);
    if (index < 2) m_readoutClients[index] = client;
    return index;
}

CKvImageBuffer* CKvGLCompositingEngine::GetReadoutImage(const CKvThread* client) {
    for (std::size_t slot = 0; slot < 2; ++slot)
        if (m_readoutClients[slot] == client && client) return m_readoutImages[slot].get();
    return nullptr;
}

void CKvGLCompositingEngine::OnSharedDataChanged(const CKvRunTimeTypeInfo& object) {
    CKvMutexLock lock(&m_noticeMutex);
    m_notices.push_back({&object, false});
}

void CKvGLCompositingEngine::OnObjectDestroyed(const CKvRunTimeTypeInfo& object) {
    CKvMutexLock lock(&m_noticeMutex);
    m_notices.push_back({&object, true});
}

void CKvGLCompositingEngine::ApplyNotices() {
    std::vector<Notice> notices;
    {
        CKvMutexLock lock(&m_noticeMutex);
        notices.swap(m_notices);
    }
    // Identities are only compared: the objects may be gone. Effects of destroyed gradings go first; an effect
    // whose layer changed or went is refreshed when it is next named, by which time its grading is known alive.
    const auto identity = [](const CKvGrading* grading) -> const void* {
        return static_cast<const CKvRunTimeTypeInfo*>(static_cast<const CKvSharedResource*>(grading));
    };
    for (const Notice& notice : notices) {
        if (!notice.destroyed) continue;
        for (auto it = m_effects.begin(); it != m_effects.end();) {
            const CKvGrading* grading = it->second->GetGrading();
            if (grading && identity(grading) == notice.object)
                it = m_effects.erase(it);
            else
                ++it;
        }
    }
    for (const Notice& notice : notices)
        for (auto& [name, effect] : m_effects)
            if (effect->GetGrading() && effect->UsesLayer(notice.object)) effect->SetStale();
}

bool CKvGLCompositingEngine::Render(const CKvRenderRequest& request) {
    if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
    m_host.errorDetail = 0;
    m_passCount = 0;
    const bool probe = GetCurrentProbe().requested;
    m_lastError = CKvCompositionWalk::RunForEngine(*this, request, probe);
    return m_lastError == 0;
}

void CKvGLCompositingEngine::BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) {
    ApplyNotices();
    m_request = request;
    if (request.target) {
        const CKvRect& out = request.outputRect;
        m_request.outputRect = CKvRect{0, 0, out.right - out.left, out.bottom - out.top};
    }
    m_crop = crop;
    m_lastTerm = false;
}

CKvWalkEffect* CKvGLCompositingEngine::FindEffect(const CKvString& name) {
    const auto found = m_effects.find(Key(name));
    if (found == m_effects.end()) return nullptr;
    CKvGLEffect& effect = *found->second;
    if (effect.IsStale()) effect.Refresh();
    return &effect;
}

CKvWalkEffect* CKvGLCompositingEngine::AddGradingEffect(const CKvString& name, CKvGrading& grading) {
    // A grading that changed has a new op name: its effect moves to the name and refreshes, so that nothing is
    // compiled again.
    for (auto it = m_effects.begin(); it != m_effects.end(); ++it)
        if (it->second->GetGrading() == &grading) {
            std::unique_ptr<CKvGLEffect> effect = std::move(it->second);
            m_effects.erase(it);
            effect->Refresh();
            CKvGLEffect* raw = effect.get();
            m_effects[Key(name)] = std::move(effect);
            return raw;
        }
    auto effect = std::make_unique<CKvGLEffect>(m_host, grading);
    CKvGLEffect* raw = effect.get();
    m_effects[Key(name)] = std::move(effect);
    return raw;
}

const CKvWalkEffect* CKvGLCompositingEngine::GetNoopEffect() const {
    return m_noop;
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::MakeFrameSurface(CKvFrameBuffer& frame) {
    return CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, frame));
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::MakeLutSurface(const CKvString& path) {
    CKvRef<CKvGLLutTexture> texture = m_host.GetTexturePool().Acquire(path, 0);
    if (!texture) throw ERenderError::LutUnreadable;
    m_lutCache[Key(path)] = texture;
    auto binding = std::make_unique<CKvGLTexture>(std::move(texture), GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                                  GL_CLAMP_TO_EDGE, GL_LINEAR);
    return CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, std::move(binding)));
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::FindCachedLut(const CKvString& path) {
    const auto found = m_lutCache.find(Key(path));
    if (found == m_lutCache.end()) return {};
    auto binding =
        std::make_unique<CKvGLTexture>(found->second, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR);
    return CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, std::move(binding)));
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::MakeColourSurface(const std::array<float, 4>& rgba) {
    CKvGLRenderTarget* target = GetRenderTarget(std::uint32_t(std::max(m_request.canvasWidth, 1)),
                                                std::uint32_t(std::max(m_request.canvasHeight, 1)));
    if (!target) throw ERenderError::EffectFailed;
    target->valid = CKvRect{0, 0, m_request.canvasWidth, m_request.canvasHeight};
    target->Bind();
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    target->Unbind();
    return CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *target));
}

bool CKvGLCompositingEngine::UseLinearFiltering(bool toDestination) const {
    if (!toDestination) return m_filterEnabled;
    if (m_alwaysFilter) return true;
    if (!m_filterEnabled) return false;
    const std::int32_t width = std::abs(m_request.outputRect.Width());
    const std::int32_t height = std::abs(m_request.outputRect.Height());
    const std::int32_t outWidth = m_request.outputWidth, outHeight = m_request.outputHeight;
    const bool wholeX = outWidth > 0 && width >= outWidth && width % outWidth == 0;
    const bool wholeY = outHeight > 0 && height >= outHeight && height % outHeight == 0;
    return !(wholeX && wholeY);
}

CKvGLRenderTarget* CKvGLCompositingEngine::GetRenderTarget(std::uint32_t width, std::uint32_t height) {
    CKvGLRenderTarget* reuse = nullptr;
    for (const auto& target : m_targets) {
        if (!target->valid.IsEmpty()) continue;
        if (target->GetWidth() == width && target->GetHeight() == height) return target.get();
        if (!reuse) reuse = target.get();
    }
    if (!reuse) {
        m_targets.push_back(std::make_unique<CKvGLRenderTarget>());
        reuse = m_targets.back().get();
    }
    reuse->Reset();
    // 32-bit float: the working pictures hold what the software engine's do, so the viewer shows the render.
    if (!reuse->Allocate(width, height, 32, false)) return nullptr;
    return reuse;
}

std::uint32_t CKvGLCompositingEngine::BlankTexture() {
    if (m_blankTexture == 0) {
        glGenTextures(1, &m_blankTexture);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_blankTexture);
        const std::uint8_t zero[4] = {};
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    }
    return m_blankTexture;
}

CKvGLProgram* CKvGLCompositingEngine::PlainCopy() {
    if (!m_plainCopy) {
        m_plainCopy = std::make_unique<CKvGLProgram>(m_host, nullptr, PassThroughProgramText(), true);
        m_plainCopy->SetMaskMode(1);
    }
    return m_plainCopy.get();
}

CKvGLProgram& CKvGLCompositingEngine::CompositeProgram(std::uint32_t index) {
    if (!m_composite[index])
        m_composite[index] = std::make_unique<CKvGLProgram>(m_host, nullptr, CompositeProgramText(index), true);
    return *m_composite[index];
}

void CKvGLCompositingEngine::BindDestination() {
    if (m_request.glTarget) {
        m_request.glTarget->Bind();
    } else if (CKvGLContext* context = m_request.glContext ? m_request.glContext : m_context) {
        if (!context->IsCurrent()) (void)context->MakeCurrent();
        if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    }
}

bool CKvGLCompositingEngine::RasteriseMasks(const std::vector<CKvMask*>& masks, bool inverted, std::uint32_t width,
                                            std::uint32_t height) {
    const std::size_t count = std::size_t(width) * height;
    m_maskCoverage.assign(count, 0.0f);
    std::vector<float> one(count);
    for (const CKvMask* mask : masks) {
        const CKvMaskCoverage coverage(*mask, mask->GetCurrentTime());
        coverage.Render(one.data(), width, height, width);
        for (std::size_t i = 0; i < count; ++i) m_maskCoverage[i] = std::min(1.0f, m_maskCoverage[i] + one[i]);
    }
    m_maskRows.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_maskRows[i] =
            FloatToHalf(std::bit_cast<std::uint32_t>(inverted ? 1.0f - m_maskCoverage[i] : m_maskCoverage[i]));
    if (m_maskTexture == 0) glGenTextures(1, &m_maskTexture);
    if (m_maskTexture == 0) return false;
    kvgl::ActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_maskTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = UseLinearFiltering(false) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_INTENSITY16F_ARB, GLsizei(width), GLsizei(height), 0, GL_RED,
                 GL_HALF_FLOAT_ARB, m_maskRows.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    kvgl::ActiveTexture(GL_TEXTURE0);
    m_maskBytes = std::uint64_t(count) * 2;
    return true;
}

void CKvGLCompositingEngine::ServeProbe(CKvGLProgram& program, CKvGLSurface& input, const CKvWalkDraw& draw) {
    CKvColourProbe& probe = GetCurrentProbe();
    if (!probe.requested) return;
    const bool forLayer = probe.layer && program.GetLayerIdentity() == probe.layer;
    if (!forLayer && !(probe.layer == nullptr && draw.lastTerm)) return;
    // A 2 x 2 quad at the target's origin that samples the input at the probe position; pixel (1, 1) is read.
    const CKvRect& valid = input.GetValid();
    const double y = valid.top > valid.bottom ? valid.top - probe.y - 0.5 : valid.top + probe.y + 0.5;
    const double x = valid.left + probe.x + 0.5;
    CKvGLProgram* copy = PlainCopy();
    copy->Bind(0, 1.0);
    glBegin(GL_QUADS);
    kvgl::MultiTexCoord2d(GL_TEXTURE0, x, y);
    glVertex2d(0, 0);
    kvgl::MultiTexCoord2d(GL_TEXTURE0, x, y);
    glVertex2d(2, 0);
    kvgl::MultiTexCoord2d(GL_TEXTURE0, x, y);
    glVertex2d(2, 2);
    kvgl::MultiTexCoord2d(GL_TEXTURE0, x, y);
    glVertex2d(0, 2);
    glEnd();
    copy->Unbind();
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, probe.rgba.data());
    probe.requested = false;
    probe.ready = true;
}

void CKvGLCompositingEngine::FillReadout(CKvWalkSurface* input) {
    const std::size_t slot = m_request.readoutSlot < 2 ? m_request.readoutSlot : 0;
    CKvThread* client = m_readoutClients[slot];
    // The client reads the image on its own thread: it must be done with the last one before it is refilled,
    // and it runs again once the new one is in place.
    if (client) (void)client->Wait();
    CKvImageBuffer& image = *m_readoutImages[slot];
    image.Clear();
    const bool filled = FillReadoutImage(image, input);
    if (filled && client) (void)client->Start();
}

bool CKvGLCompositingEngine::FillReadoutImage(CKvImageBuffer& image, CKvWalkSurface* input) {
    auto* surface = dynamic_cast<CKvGLSurface*>(input);
    if (!surface) return false;
    const std::int32_t width = m_request.outputWidth, height = m_request.outputHeight;
    if (CKvFrameBuffer* frame = surface->GetInputFrame()) {
        if (!frame->IsKindOf<CKvImageBuffer>()) return false;
        auto& picture = static_cast<CKvImageBuffer&>(*frame);
        if (std::int32_t(frame->GetWidth()) == width && std::int32_t(frame->GetHeight()) == height) {
            image.ShareFrom(picture);
            return true;
        }
        // Another size: pasted centred into a picture of the output size in the frame's format.
        auto pasted = CKvImageBuffer::Create(std::uint32_t(width), std::uint32_t(height), picture.GetFormat());
        if (!pasted) return false;
        std::fill_n(pasted->GetWritableData(), pasted->GetImageBytes(), std::uint8_t(0));
        const std::int32_t offsetX = (width - std::int32_t(frame->GetWidth())) / 2;
        const std::int32_t offsetY = (height - std::int32_t(frame->GetHeight())) / 2;
        const std::uint32_t bytes = frame->GetBytesPerPixel();
        for (std::int32_t y = 0; y < height; ++y) {
            const std::int32_t from = y - offsetY;
            if (from < 0 || from >= std::int32_t(frame->GetHeight())) continue;
            const std::int32_t x0 = std::max(0, offsetX),
                               x1 = std::min(width, offsetX + std::int32_t(frame->GetWidth()));
            if (x1 <= x0) continue;
            std::copy_n(frame->GetRows()[from] + std::size_t(x0 - offsetX) * bytes, std::size_t(x1 - x0) * bytes,
                        pasted->GetWritableRows()[y] + std::size_t(x0) * bytes);
        }
        image.ShareFrom(*pasted);
        return true;
    }
    if (surface->GetTarget()) {
        auto made = CKvImageBuffer::Create(
            std::uint32_t(width), std::uint32_t(height),
            CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, false, true));
        if (!made) return false;
        CKvRect rect{0, 0, width, height};
        if (width != m_request.canvasWidth || height != m_request.canvasHeight) {
            rect.left = (m_request.canvasWidth - width) / 2;
            rect.top = (m_request.canvasHeight - height) / 2;
            rect.right = rect.left + width;
            rect.bottom = rect.top + height;
        }
        surface->ReadBack(*made, rect);
        image.ShareFrom(*made);
        return true;
    }
    return false;
}

CKvWalkDrawResult CKvGLCompositingEngine::Draw(CKvWalkEffect& walkEffect, const std::vector<CKvWalkSurface*>& inputs,
                                               const CKvWalkDraw& draw) {
    CKvWalkDrawResult result;
    auto& effect = static_cast<CKvGLEffect&>(walkEffect);
    if (inputs.size() < std::size_t(effect.GetInputCount())) return result;
    if (draw.readout) FillReadout(inputs.size() == 1 ? inputs.back() : inputs[inputs.size() - 2]);
    m_lastTerm = draw.lastTerm;

    effect.PrepareScale(draw.pixelSize);
    effect.SetLocal("phase", draw.phase, draw.phase, draw.phase, draw.phase);
    std::vector<CKvGLProgram*> programs;
    for (auto& program : effect.GetPrograms()) programs.push_back(program.get());
    // Printed programs address every unit through the coordinates of unit 0, and later passes read the
    // unprocessed input beside a working picture: a frame stored bottom-up is drawn upright first there.
    // Raw passes read the mosaic as stored (see the row order below), so their input stays as it is.
    bool needsUpright = inputs.size() > 1 && effect.GetSizing() != EEffectSizing::FirstInput;
    if (effect.GetSizing() != EEffectSizing::FirstInput)
        for (const CKvGLProgram* program : programs) needsUpright = needsUpright || program->GetPassCount() > 1;
    std::vector<CKvRef<CKvWalkSurface>> upright;
    std::vector<CKvWalkSurface*> sources = inputs;
    if (needsUpright)
        for (CKvWalkSurface*& source : sources) {
            CKvFrameBuffer* frame = source ? source->GetInputFrame() : nullptr;
            if (!frame || frame->IsTopToBottom()) continue;
            CKvRef<CKvWalkSurface> copy = Upright(*static_cast<CKvGLSurface*>(source));
            if (!copy) return result;
            source = copy.Get();
            upright.push_back(std::move(copy));
        }
    if (programs.empty()) {
        const bool probeLast = GetCurrentProbe().requested && draw.lastTerm;
        if (!draw.toDestination && !probeLast) {
            // Nothing to draw: the layer shows its picture as it was.
            result.ok = true;
            if (!inputs.empty() && inputs.back()) result.surface = CKvRef<CKvWalkSurface>::Retain(inputs.back());
            return result;
        }
        programs.push_back(PlainCopy());
    }

    CKvRef<CKvWalkSurface> previous;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        CKvGLProgram* program = programs[i];
        if (program->GetMinPixelSize() - draw.pixelSize > 1e-9) {
            auto& copy = static_cast<CKvGLEffect&>(*FindEffect("*mainctx"));
            if (!copy.GetPrograms().empty()) program = copy.GetPrograms().front().get();
        }
        CKvRef<CKvWalkSurface> drawn;
        if (!DrawProgram(effect, *program, i == 0, i + 1 == programs.size(), sources,
                         static_cast<CKvGLSurface*>(previous.Get()), draw, drawn))
            return result;
        if (i == 0 && !drawn && !draw.toDestination && !effect.IsMainContext()) {
            // The input could not be shown: a one-input effect draws nothing.
            result.ok = true;
            return result;
        }
        previous = std::move(drawn);
    }
    result.ok = true;
    result.keptInputs = effect.IsMainContext();
    if (!draw.toDestination && !effect.IsMainContext()) result.surface = std::move(previous);
    return result;
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::Upright(CKvGLSurface& frame) {
    std::int32_t width = 0, height = 0;
    (void)frame.GetPictureSize(width, height);
    CKvGLRenderTarget* target = GetRenderTarget(std::uint32_t(width), std::uint32_t(height));
    if (!target) return {};
    target->valid = CKvRect{0, 0, width, height};
    target->Bind();
    if (!frame.Bind(width, height, 0, false)) {
        target->Unbind();
        target->valid = CKvRect::Empty();
        return {};
    }
    CKvRect tex[3] = {frame.GetValid(), {}, {}};
    CKvGLProgram* copy = PlainCopy();
    copy->Bind(0, 1.0);
    DrawQuad(CKvRect{0, 0, width, height}, tex, 0.0f);
    copy->Unbind();
    frame.Unbind();
    target->Unbind();
    auto surface = CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *target));
    surface->transform = frame.transform;
    surface->mayBeFiltered = frame.mayBeFiltered;
    return surface;
}

bool CKvGLCompositingEngine::DrawProgram(CKvGLEffect& effect, CKvGLProgram& program, bool firstProgram,
                                         bool lastProgram, const std::vector<CKvWalkSurface*>& inputs,
                                         CKvGLSurface* previous, const CKvWalkDraw& draw,
                                         CKvRef<CKvWalkSurface>& result) {
    const std::vector<CKvMask*>& masks = *draw.masks;
    const bool masked = !masks.empty() && program.GetMaskMode() != 0;
    const bool composite =
        masked || program.GetPassCount() > 1 || program.GetAlphaMode() != 0 || program.GetOpacity() < 0.999999999f;

    // The inputs: every layer for the first program, the previous program's picture after it.
    std::vector<CKvGLSurface*> sources;
    if (firstProgram)
        for (CKvWalkSurface* input : inputs) sources.push_back(static_cast<CKvGLSurface*>(input));
    else
        sources.push_back(previous);
    CKvGLSurface* unprocessed = sources.empty() ? nullptr : sources.front();

    // The size of the pass.
    std::int32_t width = m_request.canvasWidth, height = m_request.canvasHeight;
    if (effect.GetSizing() == EEffectSizing::FirstInput && unprocessed) {
        std::int32_t w = 0, h = 0;
        if (unprocessed->GetPictureSize(w, h)) {
            width = w;
            height = h;
        }
    } else if (effect.GetSizing() == EEffectSizing::Output) {
        width = m_request.outputWidth;
        height = m_request.outputHeight;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);

    const bool toScreen = draw.toDestination && lastProgram && !composite;
    CKvGLRenderTarget* target = nullptr;
    const auto takeTarget = [&](std::int32_t w, std::int32_t h) -> CKvGLRenderTarget* {
        CKvGLRenderTarget* made = GetRenderTarget(std::uint32_t(w), std::uint32_t(h));
        if (!made) return nullptr;
        made->valid = CKvRect{0, 0, w, h};
        made->Bind();
        return made;
    };
    if (toScreen) {
        BindDestination();
    } else if (effect.IsMainContext()) {
        if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
        if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    } else {
        target = takeTarget(width, height);
        if (!target) return false;
    }

    if (masked && !RasteriseMasks(masks, program.GetMaskMode() == 2, std::uint32_t(width), std::uint32_t(height)))
        return false;

    // Bind the inputs: the deepest on unit 0, the top on the highest unit.
    CKvRect tex[3] = {};
    for (std::size_t unit = 0; unit < sources.size() && unit < 3; ++unit) {
        CKvGLSurface* source = sources[unit];
        bool bound = source && source->Bind(width, height, std::uint32_t(unit), toScreen);
        if (!bound && sources.size() == 1) {
            if (target) target->valid = CKvRect::Empty();
            if (target) target->Unbind();
            return true;  // nothing to show; `result` stays null
        }
        if (!bound) {
            kvgl::ActiveTexture(GL_TEXTURE0 + GLenum(unit));
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, BlankTexture());
            kvgl::ActiveTexture(GL_TEXTURE0);
            tex[unit] = CKvRect{0, 0, 1, 1};
        } else {
            tex[unit] = source->GetValid();
        }
    }
    // Printed processor programs count rows from the picture's top; raw passes (sized by their mosaic) count
    // them as stored, which is how the walk names the mosaic's pattern and orders its gains.
    const CKvRect& valid0 = tex[0];
    if (effect.GetSizing() == EEffectSizing::FirstInput)
        program.SetRowOrder(1.0, -double(std::min(valid0.top, valid0.bottom)));
    else if (valid0.top > valid0.bottom)
        program.SetRowOrder(-1.0, double(valid0.top));
    else
        program.SetRowOrder(1.0, -double(valid0.top));

    m_passCount += program.GetPassCount();
    QuadRect dest(0, 0, width, height);
    bool matrixPushed = false;
    bool scissorPushed = false;
    if (toScreen) dest = m_request.outputRect;
    if (!toScreen && target) ServeProbe(program, *unprocessed, draw);
    const CKvTransform2D* transform = draw.transformByMatrix && unprocessed ? &unprocessed->transform : nullptr;
    if (transform && !transform->IsIdentity()) {
        const CKvRect& crop = toScreen ? m_crop : CKvRect{0, 0, width, height};
        if (transform->GetCrop().IsActive() && m_context) {
            m_context->PushScissor();
            (void)m_context->SetScissor(crop, true);
            scissorPushed = true;
        }
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        matrixPushed = true;
        const double cx = (dest.left + dest.right) * 0.5, cy = (dest.top + dest.bottom) * 0.5;
        glTranslated(cx, cy, 0);
        const auto& f = transform->GetForward();
        const double destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
        const double sx = destWidth / width, sy = destHeight / height;
        const double m[16] = {f[0] * sx, f[3] * sy, 0, 0, f[1] * sx, f[4] * sy, 0, 0,
                              0,         0,         1, 0, f[2] * sx, f[5] * sy, 0, 1};
        glMultMatrixd(m);
        dest = QuadRect(-destWidth / 2, -destHeight / 2, destWidth / 2, destHeight / 2);
    }
    if (matrixPushed || draw.mesh) {
        // Placed through a transform, the picture ends at its edge: beyond it lies transparent black, as the
        // software engine's warp has it (taps of programs repeat the edge instead).
        const GLfloat transparent[4] = {0, 0, 0, 0};
        glTexParameterfv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BORDER_COLOR, transparent);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    }
    if (target && (matrixPushed || draw.mesh)) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    program.Bind(0, draw.pixelSize);
    glColor4f(0, 0, 0, 1);
    if (draw.mesh && !composite)
        m_meshes.Draw(*draw.mesh, tex[0],
                      CKvRect{std::int32_t(dest.left), std::int32_t(dest.top), std::int32_t(dest.right),
                              std::int32_t(dest.bottom)});
    else
        DrawQuad(dest, tex, 0.0f);
    program.Unbind();
    if (matrixPushed || draw.mesh) {
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (matrixPushed) glPopMatrix();
    if (scissorPushed) m_context->PopScissor();
    for (CKvGLSurface* source : sources)
        if (source) source->Unbind();

    CKvRef<CKvWalkSurface> last =
        target ? CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *target)) : CKvRef<CKvWalkSurface>();
    if (target) target->Unbind();

    // Further passes of the program: the previous pass on unit 0, the unprocessed input on unit 1.
    for (std::uint32_t pass = 1; pass < program.GetPassCount(); ++pass) {
        auto* before = static_cast<CKvGLSurface*>(last.Get());
        if (!before) break;
        const bool finalToScreen =
            draw.toDestination && lastProgram && !composite && pass + 1 == program.GetPassCount();
        CKvGLRenderTarget* next = nullptr;
        if (finalToScreen)
            BindDestination();
        else if (!(next = takeTarget(width, height)))
            return false;
        CKvRect passTex[3] = {};
        if (!before->Bind(width, height, 0, finalToScreen)) return false;
        passTex[0] = before->GetValid();
        if (unprocessed && unprocessed->Bind(width, height, 1, finalToScreen)) passTex[1] = unprocessed->GetValid();
        program.SetRowOrder(1.0, 0.0);
        program.Bind(pass, draw.pixelSize);
        DrawQuad(finalToScreen ? m_request.outputRect : CKvRect{0, 0, width, height}, passTex, 0.0f);
        program.Unbind();
        before->Unbind();
        if (unprocessed) unprocessed->Unbind();
        last = next ? CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *next)) : CKvRef<CKvWalkSurface>();
        if (next) next->Unbind();
    }

    if (composite && last) {
        m_passCount += 1;
        auto* drawnResult = static_cast<CKvGLSurface*>(last.Get());
        CKvGLRenderTarget* out = nullptr;
        if (draw.toDestination && lastProgram)
            BindDestination();
        else if (!(out = takeTarget(width, height)))
            return false;
        CKvRect compTex[3] = {};
        if (unprocessed && unprocessed->Bind(width, height, 0, false)) {
            compTex[0] = unprocessed->GetValid();
        } else {
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, BlankTexture());
            compTex[0] = CKvRect{0, 0, 1, 1};
        }
        if (drawnResult->Bind(width, height, 1, false)) compTex[1] = drawnResult->GetValid();
        compTex[2] = CKvRect{0, 0, width, height};
        if (masked) {
            kvgl::ActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_maskTexture);
            kvgl::ActiveTexture(GL_TEXTURE0);
        }
        const std::uint32_t maskColumn = masked ? 2 : 0;
        const std::uint32_t index = std::min<std::uint32_t>(program.GetAlphaMode(), 2) * 3 + maskColumn;
        CKvGLProgram& blend = CompositeProgram(index);
        blend.Bind(0, 1.0);
        glColor4f(0, 0, 0, 1);
        DrawQuad(out ? CKvRect{0, 0, width, height} : m_request.outputRect, compTex, program.GetOpacity());
        blend.Unbind();
        if (unprocessed) unprocessed->Unbind();
        drawnResult->Unbind();
        last = out ? CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *out)) : CKvRef<CKvWalkSurface>();
        if (out) out->Unbind();
    }
    result = std::move(last);
    return true;
}

bool CKvGLCompositingEngine::DrawStereoGrid(CKvRef<CKvWalkSurface>& surface, int setting) {
    if (setting < 0 || setting > 2) return false;
    auto* glSurface = static_cast<CKvGLSurface*>(surface.Get());
    if (!glSurface->GetTarget()) {
        CKvWalkDraw draw;
        const std::vector<CKvMask*> none;
        draw.masks = &none;
        draw.pixelSize = m_request.pixelSize;
        CKvWalkDrawResult copied = Draw(*FindEffect("*xform"), {surface.Get()}, draw);
        if (!copied.ok || !copied.surface) return false;
        surface = std::move(copied.surface);
        glSurface = static_cast<CKvGLSurface*>(surface.Get());
    }
    CKvGLRenderTarget& target = *glSurface->GetTarget();
    const StereoGrid& grid = m_grids[std::size_t(setting)];
    const double w = std::abs(target.valid.Width()), h = std::abs(target.valid.Height());
    const double step = w / grid.cells;
    const double x0 = m_request.readoutSlot ? w * 0.5 + w * grid.offset : w * 0.5 - w * grid.offset;
    const double lw = grid.lineWidth;
    target.Bind();
    glLineWidth(float(lw));
    glColor4f(grid.colour[0] / 255.0f, grid.colour[1] / 255.0f, grid.colour[2] / 255.0f, 1.0f);
    glBegin(GL_LINES);
    for (double x = x0; x >= -lw; x -= step) {
        glVertex2d(x, 0);
        glVertex2d(x, h + 1);
    }
    for (double x = x0 + step; x <= w + lw; x += step) {
        glVertex2d(x, 0);
        glVertex2d(x, h + 1);
    }
    for (double y = h * 0.5; y >= -lw; y -= step) {
        glVertex2d(0, y);
        glVertex2d(w + 1, y);
    }
    for (double y = h * 0.5 + step; y <= h + lw; y += step) {
        glVertex2d(0, y);
        glVertex2d(w + 1, y);
    }
    glEnd();
    glLineWidth(1.0f);
    target.Unbind();
    return true;
}

void CKvGLCompositingEngine::ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) {
    static_cast<const CKvGLSurface&>(surface).ReadBack(target, rect);
}

void CKvGLCompositingEngine::EndWalk() {
    // The next render uploads its frames again: the cache may have reused a frame's memory meanwhile.
    for (UploadTexture& upload : m_uploads) {
        upload.stamp = 0;
        upload.inUse = false;
    }
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
}
