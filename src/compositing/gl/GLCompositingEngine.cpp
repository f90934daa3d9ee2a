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

std::uint32_t BlendFactorOf(std::int32_t blend, bool source) {
    if (blend == 1) return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    return GL_ONE;
}

/// The drawing state the passes rely on, set for one render and given back to the caller after it. Blending is
/// off: a pass writes its result, alpha included, and a pooled target holds an earlier picture that must not
/// show through (the programs that blend switch it on for themselves). The depth test is off: only the masks'
/// composite uses depth, and switches it on for itself. And the fog coordinate is the vertex's own, because the
/// composite programs read the layer's opacity from it: a new context takes it from the fragment's depth, which
/// is 0 over the whole quad and would leave every composited layer out.
class CPassDrawingState {
public:
    CPassDrawingState()
        : m_blend(glIsEnabled(GL_BLEND) == GL_TRUE), m_depthTest(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE) {
        glGetIntegerv(GL_BLEND_SRC, &m_blendSource);
        glGetIntegerv(GL_BLEND_DST, &m_blendDestination);
        glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &m_fogSource);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    }
    ~CPassDrawingState() {
        glFogi(GL_FOG_COORDINATE_SOURCE, m_fogSource);
        glBlendFunc(GLenum(m_blendSource), GLenum(m_blendDestination));
        if (m_blend) glEnable(GL_BLEND);
        if (m_depthTest) glEnable(GL_DEPTH_TEST);
    }
    CPassDrawingState(const CPassDrawingState&) = delete;
    CPassDrawingState& operator=(const CPassDrawingState&) = delete;

private:
    const bool m_blend, m_depthTest;
    GLint m_blendSource = GL_ONE, m_blendDestination = GL_ZERO, m_fogSource = GL_FOG_COORDINATE;
};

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
    m_readoutTargets[0] = std::make_unique<CKvImageBuffer>();
    m_readoutTargets[1] = std::make_unique<CKvImageBuffer>();
}

void CKvGLCompositingEngine::SetStereoGrid(int setting, const CKvStereoGrid& grid) {
    if (setting >= 0 && setting <= 2) m_grids[std::size_t(setting)] = grid;
}

CKvGLCompositingEngine::~CKvGLCompositingEngine() {
    SharedDataListeners().Remove(this);
    if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
    // Clients have detached and finished their passes (the analysis waits for its pass when it detaches): the
    // pictures that lie in the pixel buffers' mapped memory are no longer read.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        m_readoutImages[slot]->Clear();
        ReleaseLateReadout(m_lateReadouts[slot], true);
        m_lateReadouts[slot].buffers = {};
    }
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
        Register(name, MakeBuiltIn(shared(name, nullptr), 1, true));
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
        m_maskTextureKey = {};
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
    const CPassDrawingState state;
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
    m_lutCache[std::string(path.GetText())] = texture;
    auto binding = std::make_unique<CKvGLTexture>(std::move(texture), GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                                                  GL_CLAMP_TO_EDGE, GL_LINEAR);
    return CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, std::move(binding)));
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::FindCachedLut(const CKvString& path) {
    const auto found = m_lutCache.find(std::string(path.GetText()));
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
    const CKvStereoGrid& grid = m_grids[std::size_t(setting)];
    const double w = std::abs(target.valid.Width()), h = std::abs(target.valid.Height());
    const double step = w / grid.cellsAcross;
    const double x0 = m_request.readoutSlot ? w * 0.5 + w * grid.offset : w * 0.5 - w * grid.offset;
    const double lw = grid.lineWidth;
    if (!(step > 0) || !std::isfinite(step)) return true;  // no cells: no lines
    target.Bind();
    glColor4f(grid.colour[0] / 255.0f, grid.colour[1] / 255.0f, grid.colour[2] / 255.0f, 1.0f);
    // Each line is drawn as a quad of its width: drivers clip a wide line whose middle lies outside the target
    // before they widen it, and the part of it that reaches into the picture would be lost.
    const double half = lw * 0.5;
    glBegin(GL_QUADS);
    const auto vertical = [&](double x) {
        glVertex2d(x - half, 0);
        glVertex2d(x + half, 0);
        glVertex2d(x + half, h + 1);
        glVertex2d(x - half, h + 1);
    };
    const auto horizontal = [&](double y) {
        glVertex2d(0, y - half);
        glVertex2d(w + 1, y - half);
        glVertex2d(w + 1, y + half);
        glVertex2d(0, y + half);
    };
    for (double x = x0; x >= -lw; x -= step) vertical(x);
    for (double x = x0 + step; x <= w + lw; x += step) vertical(x);
    for (double y = h * 0.5; y >= -lw; y -= step) horizontal(y);
    for (double y = h * 0.5 + step; y <= h + lw; y += step) horizontal(y);
    glEnd();
    target.Unbind();
    return true;
}

void CKvGLCompositingEngine::ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) {
    static_cast<const CKvGLSurface&>(surface).ReadBack(target, rect);
}

void CKvGLCompositingEngine::EndWalk() {
    // An image buffer keeps its upload for the next render, which checks the buffer's stamp; any other frame may
    // be written without a mark, so the next render uploads it again.
    for (UploadTexture& upload : m_uploads) {
        if (!upload.keep) upload.stamp = 0;
        upload.inUse = false;
    }
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
}
