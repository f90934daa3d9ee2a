// Drawing one effect: its programs pass by pass into pooled targets or the destination, the composite step that
// blends a result over its input by opacity, masks and alpha, the mask texture and the colour probe.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLEffect.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/GLSurface.h"
#include "compositing/gl/PictureCoverage.h"
#include "compositing/gl/PixelBufferObject.h"
#include "core/GlExtensions.h"
#include "core/SharedBuffer.h"
#include "core/Thread.h"
#include "grading/Mask.h"
#include "grading/MaskGeometry.h"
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

/// Where a picture placed in an earlier pass lands on the screen when a pass over `dest` draws it there; none
/// when the pass draws elsewhere or the picture may lie anywhere in it.
std::optional<SKvPictureCoverage> OnScreen(const SKvPictureCoverage* carried, bool toScreen, const QuadRect& dest,
                                           std::int32_t width, std::int32_t height) {
    if (!toScreen || !carried) return std::nullopt;
    return carried->Placed(dest.left, dest.top, dest.right, dest.bottom, width, height);
}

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

/// Draws the masks' triangles, their corners carrying the three units' texture rectangles mapped from `dest` as a
/// quad over it would carry them; the composite program gives each fragment its depth.
void DrawMaskGeometry(const std::vector<const CKvMaskGeometry*>& geometries, std::uint32_t width, std::uint32_t height,
                      const QuadRect& dest, const CKvRect tex[3], float fog) {
    const double destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
    glBegin(GL_TRIANGLES);
    for (const CKvMaskGeometry* geometry : geometries) {
        for (const CKvMaskGeometry::Vertex& v : geometry->triangles) {
            // Mask geometry is in target pixels; the destination may be placed elsewhere at another size.
            const double fx = v.x / width, fy = v.y / height;
            for (int unit = 0; unit < 3; ++unit)
                kvgl::MultiTexCoord2d(GL_TEXTURE0 + unit, tex[unit].left + fx * (tex[unit].right - tex[unit].left),
                                      tex[unit].top + fy * (tex[unit].bottom - tex[unit].top));
            kvgl::FogCoord(fog);
            glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
            glVertex2d(dest.left + fx * destWidth, dest.top + fy * destHeight);
        }
    }
    glEnd();
}

}  // namespace

const CKvMaskGeometry& CKvGLCompositingEngine::MaskGeometryFor(const CKvMask& mask, std::uint32_t width,
                                                               std::uint32_t height, bool inverted) {
    constexpr std::size_t kKept = 16;
    const MaskGeometryKey key{mask.GetStamp(), mask.GetCurrentTime(), width, height, inverted};
    auto found = m_maskGeometry.find(key);
    if (found == m_maskGeometry.end()) {
        if (m_maskGeometry.size() >= kKept)
            m_maskGeometry.erase(
                std::min_element(m_maskGeometry.begin(), m_maskGeometry.end(),
                                 [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
        found = m_maskGeometry.emplace(key, CachedMaskGeometry{CKvMaskGeometry::Build(mask, width, height, inverted)})
                    .first;
    }
    found->second.lastUse = ++m_maskGeometryUses;
    return found->second.geometry;
}

bool CKvGLCompositingEngine::RasteriseMasks(const std::vector<CKvMask*>& masks, bool inverted, std::uint32_t width,
                                            std::uint32_t height) {
    const bool halfFloat =
        IsGlExtensionSupported("GL_ARB_texture_float") && IsGlExtensionSupported("GL_ARB_half_float_pixel");
    MaskTextureKey key{{}, width, height, inverted, halfFloat};
    for (const CKvMask* mask : masks) key.masks.emplace_back(mask->GetStamp(), mask->GetCurrentTime());
    // The same masks at the same time fill the texture as it stands: it is only bound again.
    const bool held = m_maskTexture != 0 && key == m_maskTextureKey;
    if (!held) FillMaskRows(masks, inverted, width, height, halfFloat);
    if (m_maskTexture == 0) glGenTextures(1, &m_maskTexture);
    if (m_maskTexture == 0) return false;
    kvgl::ActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_maskTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint filter = UseLinearFiltering(false) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    if (!held) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, halfFloat ? GL_INTENSITY16F_ARB : GL_INTENSITY8, GLsizei(width),
                     GLsizei(height), 0, GL_RED, halfFloat ? GL_HALF_FLOAT_ARB : GL_UNSIGNED_BYTE, m_maskRows.data());
        m_maskBytes = m_maskRows.size();
        m_maskTextureKey = std::move(key);
    }
    kvgl::ActiveTexture(GL_TEXTURE0);
    return true;
}

void CKvGLCompositingEngine::FillMaskRows(const std::vector<CKvMask*>& masks, bool inverted, std::uint32_t width,
                                          std::uint32_t height, bool halfFloat) {
    const std::size_t count = std::size_t(width) * height;
    m_maskCoverage.assign(count, 0.0f);
    std::vector<float> one(count);
    for (const CKvMask* mask : masks) {
        const CKvMaskCoverage coverage(*mask, mask->GetCurrentTime());
        coverage.Render(one.data(), width, height, width);
        for (std::size_t i = 0; i < count; ++i) m_maskCoverage[i] = std::min(1.0f, m_maskCoverage[i] + one[i]);
    }
    // Half floats where the driver takes them, else bytes; each row padded to a multiple of 4 bytes.
    const std::size_t valueBytes = halfFloat ? 2 : 1;
    const std::size_t rowBytes = (width * valueBytes + 3) / 4 * 4;
    m_maskRows.assign(rowBytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = m_maskRows.data() + rowBytes * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const float covered = m_maskCoverage[std::size_t(y) * width + x];
            const float value = inverted ? 1.0f - covered : covered;
            if (halfFloat) {
                const std::uint16_t half = FloatToHalf(std::bit_cast<std::uint32_t>(value));
                std::memcpy(row + 2 * x, &half, 2);
            } else {
                // Rounded: a value a hair below 1 (1 minus a far feather's tail) is still full coverage.
                row[x] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            }
        }
    }
}

void CKvGLCompositingEngine::ServeProbe(CKvGLProgram& program, CKvGLSurface& input, const CKvWalkDraw& draw) {
    CKvColourProbe& probe = GetCurrentProbe();
    if (!probe.requested) return;
    const bool forLayer = probe.layer && program.GetLayerIdentity() == probe.layer;
    // A layer the render did not draw is stood in for by the final picture, never by another layer.
    if (!forLayer && !draw.lastTerm) return;
    probe.finishedPicture = !forLayer && probe.layer != nullptr;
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
    // and it runs again once the new one is in place. A client still busy misses this picture: drawing never
    // waits on it without a bound, and while playing not at all.
    const bool playing = m_request.readoutMayLag;
    const bool busy = client && !client->Wait(playing ? 0 : kReadoutClientWaitMs);
    if (busy && !playing) return;
    CKvImageBuffer& image = *m_readoutImages[slot];
    LateReadout& late = m_lateReadouts[slot];
    // While playing the picture is read into a pixel buffer, which a driver may fill while drawing goes on
    // (llvmpipe fills it at once), and the client takes the one before; otherwise (paused, or where the driver
    // cannot) it takes this one, read at once.
    const ELateReadout lagging =
        playing ? FillReadoutLate(late, busy ? nullptr : &image, input) : ELateReadout::Unavailable;
    if (busy) return;
    bool filled = lagging == ELateReadout::Filled;
    if (lagging == ELateReadout::Unavailable) {
        image.Clear();
        ReleaseLateReadout(late, true);
        filled = FillReadoutImage(image, *m_readoutTargets[slot], input);
    }
    if (filled && client) (void)client->Start();
}

void CKvGLCompositingEngine::ReleaseLateReadout(LateReadout& late, bool forget) {
    if (late.mapped >= 0) {
        CKvPixelBufferObject& buffer = *late.buffers[std::size_t(late.mapped)];
        buffer.Bind();
        buffer.Unmap();
        buffer.Unbind();
        late.mapped = -1;
    }
    if (forget) late.pending = -1;
}

CKvGLCompositingEngine::ELateReadout CKvGLCompositingEngine::FillReadoutLate(LateReadout& late, CKvImageBuffer* image,
                                                                             CKvWalkSurface* input) {
    auto* surface = dynamic_cast<CKvGLSurface*>(input);
    if (!surface || surface->GetInputFrame() || !surface->GetTarget()) return ELateReadout::Unavailable;
    const std::int32_t width = m_request.outputWidth, height = m_request.outputHeight;
    if (width <= 0 || height <= 0) return ELateReadout::Unavailable;
    const CKvRect rect = ReadoutRect();
    const bool halves = surface->GetTarget()->GetBits() != 32;
    const CKvPixelFormat format(EPixelLayout::Rgba, halves ? EPixelPrecision::Half : EPixelPrecision::Float,
                                EChannelOrder::Rgb, false, true);
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * format.BytesPerPixel();
    if (!late.buffers[0]) {
        for (auto& buffer : late.buffers) buffer = CKvRef<CKvPixelBufferObject>::Adopt(new CKvPixelBufferObject(false));
    }
    if (!late.buffers[0]->HasBuffer() || !late.buffers[1]->HasBuffer()) return ELateReadout::Unavailable;
    if (image) {
        // The client is done with its picture: its buffer becomes the one to read into.
        image->Clear();
        ReleaseLateReadout(late, false);
    }
    const int previous = late.pending;
    const bool matches = previous >= 0 && late.format == format && late.width == width && late.height == height;
    // Into neither the buffer the client still reads nor the picture about to be handed over; while the client
    // is busy, over the picture that waits for it.
    const int next = !image && previous >= 0 ? previous : late.mapped == 0 || (image && previous == 0) ? 1 : 0;
    CKvPixelBufferObject& into = *late.buffers[std::size_t(next)];
    into.Bind();
    const bool started = into.Reserve(bytes) && surface->ReadBackIntoPackBuffer(rect, halves);
    into.Unbind();
    if (!started) return ELateReadout::Unavailable;
    late.pending = next;
    late.format = format;
    late.width = width;
    late.height = height;
    if (!image || !matches) return ELateReadout::Empty;
    // Drawn and read a render ago: mapping it waits for nothing.
    CKvPixelBufferObject& ready = *late.buffers[std::size_t(previous)];
    ready.Bind();
    void* data = ready.Map();
    ready.Unbind();
    if (!data) {
        ready.Recreate();
        return ELateReadout::Empty;
    }
    late.mapped = previous;
    const auto block = MakeRef<CKvSharedBuffer>(data, bytes, bytes);
    image->ShareFrom(CKvImageBuffer(block.Get(), std::uint32_t(width), std::uint32_t(height), format, 0));
    return image->GetData() ? ELateReadout::Filled : ELateReadout::Empty;
}

CKvRect CKvGLCompositingEngine::ReadoutRect() const {
    const std::int32_t width = m_request.outputWidth, height = m_request.outputHeight;
    CKvRect rect{0, 0, width, height};
    if (width != m_request.canvasWidth || height != m_request.canvasHeight) {
        rect.left = (m_request.canvasWidth - width) / 2;
        rect.top = (m_request.canvasHeight - height) / 2;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    return rect;
}

bool CKvGLCompositingEngine::FillReadoutImage(CKvImageBuffer& image, CKvImageBuffer& target, CKvWalkSurface* input) {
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
        // The client is done with the last picture, and the readout image has let go of it: its memory is
        // reused, without a fresh block's page faults every frame. A float target is read as floats, which the
        // driver copies as they lie (as halves it converts every sample on this thread, three times slower on
        // llvmpipe); the analysis makes its half codes on its own threads.
        const EPixelPrecision precision =
            surface->GetTarget()->GetBits() == 32 ? EPixelPrecision::Float : EPixelPrecision::Half;
        if (!target.Allocate(std::uint32_t(width), std::uint32_t(height),
                             CKvPixelFormat(EPixelLayout::Rgba, precision, EChannelOrder::Rgb, false, true)))
            return false;
        const CKvRect rect = ReadoutRect();
        surface->ReadBack(target, rect);
        image.ShareFrom(target);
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
    // unprocessed input beside a working picture: an input of another size than the pass is pasted centred
    // (transparent around it), and a frame stored bottom-up is drawn upright where other units are read beside
    // it. Raw passes read the mosaic as stored (see the row order below), so their input stays as it is.
    std::vector<CKvRef<CKvWalkSurface>> normalised;
    std::vector<CKvWalkSurface*> sources = inputs;
    if (effect.GetSizing() != EEffectSizing::FirstInput) {
        bool severalUnits = inputs.size() > 1;
        for (const CKvGLProgram* program : programs) severalUnits = severalUnits || program->GetPassCount() > 1;
        const auto [width, height] = PassSize(effect, inputs.empty() ? nullptr : inputs.front());
        for (CKvWalkSurface*& source : sources) {
            if (!source || source->GetKind() == CKvWalkSurface::EKind::Lut) continue;
            std::int32_t w = 0, h = 0;
            (void)source->GetPictureSize(w, h);
            CKvFrameBuffer* frame = source->GetInputFrame();
            const bool bottomUp = frame && !frame->IsTopToBottom();
            if (w == width && h == height && !(bottomUp && severalUnits)) continue;
            // A larger picture drawn alone through its transform keeps what lies beyond the pass: the draw widens
            // its texture rectangle by that margin.
            const bool transformed = draw.transformByMatrix && source == inputs.front() &&
                                     (!source->transform.IsIdentity() || source->transform.GetCrop().IsActive());
            if (transformed && !severalUnits && w >= width && h >= height) continue;
            CKvRef<CKvWalkSurface> copy = Normalise(*static_cast<CKvGLSurface*>(source), width, height);
            if (!copy) return result;
            source = copy.Get();
            normalised.push_back(std::move(copy));
        }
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
        const bool substituted = program->GetMinPixelSize() - draw.pixelSize > 1e-9;
        if (substituted) {
            auto& copy = static_cast<CKvGLEffect&>(*FindEffect("*mainctx"));
            if (!copy.GetPrograms().empty()) program = copy.GetPrograms().front().get();
        }
        // Two programs in a row, the second reading the first's picture where it draws, are drawn as one.
        bool fused = false;
        if (!substituted && i + 1 < programs.size()) {
            program->Update(draw.pixelSize);
            programs[i + 1]->Update(draw.pixelSize);
            fused =
                MayJoin(effect, *program, *programs[i + 1], i == 0 ? sources : std::vector<CKvWalkSurface*>{}, draw) &&
                program->FuseWith(*programs[i + 1], draw.pixelSize);
        }
        const std::size_t drawnTo = fused ? i + 1 : i;
        CKvRef<CKvWalkSurface> drawn;
        const bool ok = DrawProgram(effect, *program, i == 0, drawnTo + 1 == programs.size(), sources,
                                    static_cast<CKvGLSurface*>(previous.Get()), draw, drawn);
        program->EndFusion();
        if (!ok) return result;
        if (i == 0 && !drawn && !draw.toDestination && !effect.IsMainContext()) {
            // The input could not be shown: a one-input effect draws nothing.
            result.ok = true;
            return result;
        }
        previous = std::move(drawn);
        i = drawnTo;
    }
    result.ok = true;
    result.keptInputs = effect.IsMainContext();
    if (!draw.toDestination && !effect.IsMainContext()) result.surface = std::move(previous);
    return result;
}

bool CKvGLCompositingEngine::MayJoin(const CKvGLEffect& effect, const CKvGLProgram& first, const CKvGLProgram& second,
                                     const std::vector<CKvWalkSurface*>& firstInputs, const CKvWalkDraw& draw) {
    // Each must draw in one pass straight onto the next one's input, at the same pixels: no blend over its input,
    // no mesh or transform that leaves part of the target cleared, no probe that reads between the two.
    if (effect.IsMainContext() || effect.GetSizing() == EEffectSizing::FirstInput || draw.mesh) return false;
    if (GetCurrentProbe().requested || second.GetMinPixelSize() - draw.pixelSize > 1e-9) return false;
    const auto plain = [&draw](const CKvGLProgram& program) {
        const bool masked = !draw.masks->empty() && program.GetMaskMode() != 0;
        return !masked && program.GetPassCount() == 1 && program.GetAlphaMode() == 0 &&
               program.GetOpacity() >= 0.999999999f;
    };
    if (!plain(first) || !plain(second)) return false;
    if (firstInputs.size() > 1) return false;
    return firstInputs.empty() || !firstInputs.front() || !draw.transformByMatrix ||
           firstInputs.front()->transform.IsIdentity();
}

CKvRef<CKvWalkSurface> CKvGLCompositingEngine::Normalise(CKvGLSurface& surface, std::int32_t width,
                                                         std::int32_t height) {
    CKvGLRenderTarget* target = TakeTarget(width, height);
    if (!target) return {};
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!surface.Bind(width, height, 0, false)) {
        target->Unbind();
        target->valid = CKvRect::Empty();
        return {};
    }
    const GLfloat transparent[4] = {0, 0, 0, 0};
    glTexParameterfv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BORDER_COLOR, transparent);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    CKvRect tex[3] = {surface.GetValid(), {}, {}};
    CKvGLProgram* copy = PlainCopy();
    copy->Bind(0, 1.0);
    DrawQuad(CKvRect{0, 0, width, height}, tex, 0.0f);
    copy->Unbind();
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    surface.Unbind();
    target->Unbind();
    auto normalised = CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *target));
    normalised->transform = surface.transform;
    normalised->mayBeFiltered = surface.mayBeFiltered;
    return normalised;
}

std::pair<std::int32_t, std::int32_t> CKvGLCompositingEngine::PassSize(const CKvGLEffect& effect,
                                                                       const CKvWalkSurface* firstInput) const {
    std::int32_t width = m_request.canvasWidth, height = m_request.canvasHeight;
    if (effect.GetSizing() == EEffectSizing::FirstInput && firstInput) {
        std::int32_t w = 0, h = 0;
        if (firstInput->GetPictureSize(w, h)) {
            width = w;
            height = h;
        }
    } else if (effect.GetSizing() == EEffectSizing::Output) {
        width = m_request.outputWidth;
        height = m_request.outputHeight;
    }
    return {std::max(width, 1), std::max(height, 1)};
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

    const auto [width, height] = PassSize(effect, unprocessed);

    const bool toScreen = draw.toDestination && lastProgram && !composite;
    CKvGLRenderTarget* target = nullptr;
    if (toScreen) {
        BindDestination();
    } else if (effect.IsMainContext()) {
        if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
        if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    } else {
        target = TakeTarget(width, height);
        if (!target) return false;
    }

    if (masked && m_maskTextureMode &&
        !RasteriseMasks(masks, program.GetMaskMode() == 2, std::uint32_t(width), std::uint32_t(height)))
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
    if (toScreen) {
        dest = m_request.outputRect;
        // A pass of the canvas holds the output as its centred part (a framing's crop): that part goes onto the
        // output rectangle, and the rest falls outside it, under the caller's scissor.
        const std::int32_t outWidth = m_request.outputWidth, outHeight = m_request.outputHeight;
        if (outWidth > 0 && outHeight > 0 && (width != outWidth || height != outHeight)) {
            const double cx = (dest.left + dest.right) * 0.5, cy = (dest.top + dest.bottom) * 0.5;
            const double halfWidth = (dest.right - dest.left) * 0.5 * width / outWidth;
            const double halfHeight = (dest.bottom - dest.top) * 0.5 * height / outHeight;
            dest = QuadRect(cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight);
        }
    }
    if (!toScreen && target) ServeProbe(program, *unprocessed, draw);
    const CKvTransform2D* transform = draw.transformByMatrix && unprocessed ? &unprocessed->transform : nullptr;
    std::optional<SKvPictureCoverage> placedCoverage;
    const bool transformed = transform && !transform->IsIdentity();
    if (transformed) {
        if (toScreen && m_context) {
            // A picture moved or enlarged on the screen stays within its rectangle there (a layout may show
            // another picture beside it), and within the output crop placed in that rectangle when it crops.
            const CKvRect& out = m_request.outputRect;
            CKvRect clip{std::min(out.left, out.right), std::min(out.top, out.bottom), std::max(out.left, out.right),
                         std::max(out.top, out.bottom)};
            if (transform->GetCrop().IsActive() && m_request.canvasWidth > 0 && m_request.canvasHeight > 0) {
                const double sx = double(clip.Width()) / m_request.canvasWidth;
                const double sy = double(clip.Height()) / m_request.canvasHeight;
                const CKvRect placed{clip.left + std::int32_t(std::lround(m_crop.left * sx)),
                                     clip.top + std::int32_t(std::lround(m_crop.top * sy)),
                                     clip.left + std::int32_t(std::lround(m_crop.right * sx)),
                                     clip.top + std::int32_t(std::lround(m_crop.bottom * sy))};
                (void)clip.Intersect(placed);
            }
            m_context->PushScissor();
            (void)m_context->SetScissor(clip, true);
            scissorPushed = true;
        } else if (transform->GetCrop().IsActive() && m_context) {
            m_context->PushScissor();
            (void)m_context->SetScissor(CKvRect{0, 0, width, height}, true);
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
        // The matrix takes the pass's pixels to the destination's, so the quad is the pass about its centre in
        // the pass's pixels, turned as the destination is: a quad of the destination's size would be scaled twice
        // wherever the destination is not the pass's size (a viewer that is not at 100%).
        const double ax = std::fabs(sx) > 0 ? std::fabs(sx) : 1.0, ay = std::fabs(sy) > 0 ? std::fabs(sy) : 1.0;
        dest = QuadRect(-destWidth / 2 / ax, -destHeight / 2 / ay, destWidth / 2 / ax, destHeight / 2 / ay);
        // The input's margin beyond the pass on both sides, in texels, which are the quad's pixels.
        std::int32_t sourceWidth = 0, sourceHeight = 0;
        if (unprocessed && unprocessed->GetPictureSize(sourceWidth, sourceHeight)) {
            const std::int32_t left = (sourceWidth - width) / 2, top = (sourceHeight - height) / 2;
            const std::int32_t marginX = std::max(0, std::min(left, sourceWidth - left - width));
            const std::int32_t marginY = std::max(0, std::min(top, sourceHeight - top - height));
            const auto widen = [](std::int32_t& low, std::int32_t& high, std::int32_t by) {
                if (low <= high) {
                    low -= by;
                    high += by;
                } else {
                    low += by;
                    high -= by;
                }
            };
            widen(tex[0].left, tex[0].right, marginX);
            widen(tex[0].top, tex[0].bottom, marginY);
            const double byX = sx < 0 ? -marginX : marginX, byY = sy < 0 ? -marginY : marginY;
            dest = QuadRect(dest.left - byX, dest.top - byY, dest.right + byX, dest.bottom + byY);
        }
        if (target && !draw.mesh) {
            // Where the quad lands in the pass, through the matrix: the rest of the pass is left cleared.
            SKvPictureCoverage& lands = placedCoverage.emplace();
            const double x[4] = {dest.left, dest.right, dest.right, dest.left};
            const double y[4] = {dest.top, dest.top, dest.bottom, dest.bottom};
            for (std::size_t i = 0; i < 4; ++i)
                lands.corners[i] = {cx + (f[0] * x[i] + f[1] * y[i] + f[2]) * sx,
                                    cy + (f[3] * x[i] + f[4] * y[i] + f[5]) * sy};
        }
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

    // A picture that a transform placed in an earlier pass shows only where it lies there: around it the viewer
    // keeps what it drew, as it does around a picture drawn here through its transform.
    const SKvPictureCoverage* carried = transformed || draw.mesh ? nullptr : CarriedCoverage(sources, width, height);
    const CKvCoverageClip clip(OnScreen(carried, toScreen && !m_request.target, dest, width, height));
    program.Bind(0, draw.pixelSize);
    // A program's blend lays its picture over what the destination shows (the other eye, the other picture of a
    // difference), or over the clear of a target that a mesh or a transform draws into. Any other pooled target
    // holds only what an earlier pass left there: into one the program writes its result, as the software
    // engine does.
    if (target && !(matrixPushed || draw.mesh)) glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    if (draw.mesh)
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
    if (target) {
        target->Unbind();
        auto& drawn = static_cast<CKvGLSurface&>(*last);
        if (placedCoverage)
            drawn.coverage = placedCoverage;
        else if (carried)
            drawn.coverage = *carried;
    }

    const PassSetup setup{width, height, unprocessed, masked, composite, lastProgram};
    if (!DrawFurtherPasses(program, setup, draw, last)) return false;
    if (composite && last && !CompositeOverInput(program, setup, draw, last)) return false;
    result = std::move(last);
    return true;
}

bool CKvGLCompositingEngine::DrawFurtherPasses(CKvGLProgram& program, const PassSetup& setup, const CKvWalkDraw& draw,
                                               CKvRef<CKvWalkSurface>& last) {
    // Passes after the first: the previous pass on unit 0, the unprocessed input on unit 1.
    const std::int32_t width = setup.width, height = setup.height;
    CKvGLSurface* unprocessed = setup.unprocessed;
    for (std::uint32_t pass = 1; pass < program.GetPassCount(); ++pass) {
        auto* before = static_cast<CKvGLSurface*>(last.Get());
        if (!before) break;
        const bool finalToScreen =
            draw.toDestination && setup.lastProgram && !setup.composite && pass + 1 == program.GetPassCount();
        CKvGLRenderTarget* next = nullptr;
        if (finalToScreen)
            BindDestination();
        else if (!(next = TakeTarget(width, height)))
            return false;
        CKvRect passTex[3] = {};
        if (!before->Bind(width, height, 0, finalToScreen)) return false;
        passTex[0] = before->GetValid();
        if (unprocessed && unprocessed->Bind(width, height, 1, finalToScreen)) passTex[1] = unprocessed->GetValid();
        program.SetRowOrder(1.0, 0.0);
        const QuadRect dest = finalToScreen ? QuadRect(m_request.outputRect) : QuadRect(CKvRect{0, 0, width, height});
        const SKvPictureCoverage* carried = CarriedCoverage({before}, width, height);
        {
            const CKvCoverageClip clip(OnScreen(carried, finalToScreen && !m_request.target, dest, width, height));
            program.Bind(pass, draw.pixelSize);
            DrawQuad(dest, passTex, 0.0f);
            program.Unbind();
        }
        before->Unbind();
        if (unprocessed) unprocessed->Unbind();
        std::optional<SKvPictureCoverage> kept;
        if (carried) kept = *carried;
        last = next ? CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *next)) : CKvRef<CKvWalkSurface>();
        if (next) {
            next->Unbind();
            static_cast<CKvGLSurface&>(*last).coverage = kept;
        }
    }

    return true;
}

bool CKvGLCompositingEngine::CompositeOverInput(CKvGLProgram& program, const PassSetup& setup, const CKvWalkDraw& draw,
                                                CKvRef<CKvWalkSurface>& last) {
    // The result (unit 1) blended over the unprocessed input (unit 0) by opacity, masks and alpha.
    const std::int32_t width = setup.width, height = setup.height;
    CKvGLSurface* unprocessed = setup.unprocessed;
    m_passCount += 1;
    auto* drawnResult = static_cast<CKvGLSurface*>(last.Get());
    CKvGLRenderTarget* out = nullptr;
    if (draw.toDestination && setup.lastProgram)
        BindDestination();
    else if (!(out = TakeTarget(width, height)))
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
    const bool byDepth = setup.masked && !m_maskTextureMode;
    if (setup.masked && !byDepth) {
        kvgl::ActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_maskTexture);
        kvgl::ActiveTexture(GL_TEXTURE0);
    }
    const std::uint32_t maskColumn = !setup.masked ? 0 : byDepth ? 1 : 2;
    const std::uint32_t index = std::min<std::uint32_t>(program.GetAlphaMode(), 2) * 3 + maskColumn;
    CKvGLProgram& blend = CompositeProgram(index);
    const bool invertedMasks = program.GetMaskMode() == 2;
    const QuadRect dest = out ? QuadRect(CKvRect{0, 0, width, height}) : QuadRect(m_request.outputRect);
    // The blend of a result over a picture that a transform placed keeps to where that picture lies.
    const SKvPictureCoverage* carried = CarriedCoverage({unprocessed}, width, height);
    const CKvCoverageClip clip(OnScreen(carried, !out && !m_request.target, dest, width, height));
    blend.Bind(0, 1.0);
    // The weight outside every mask: 0, or 1 under inverted masks.
    const std::array<float, 4> background = CKvMaskGeometry::BackgroundColour(byDepth && invertedMasks);
    glColor4f(background[0], background[1], background[2], background[3]);
    DrawQuad(dest, compTex, program.GetOpacity());
    if (byDepth) {
        // The masks' shapes over it, each pixel keeping the largest coverage drawn there: a far depth first
        // everywhere, then the shapes, whose program writes a depth that falls as their weight rises. Under
        // inverted masks the weight is one minus the coverage, so the smaller weight is kept. Nothing else
        // draws with depth: the buffer is cleared here, not with every target and window.
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        GLdouble depthRange[2] = {};
        glGetDoublev(GL_DEPTH_RANGE, depthRange);
        const GLdouble far = invertedMasks ? 0.0 : 1.0;
        glDepthRange(far, far);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glBegin(GL_QUADS);
        glVertex2d(dest.left, dest.top);
        glVertex2d(dest.right, dest.top);
        glVertex2d(dest.right, dest.bottom);
        glVertex2d(dest.left, dest.bottom);
        glEnd();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthRange(depthRange[0], depthRange[1]);
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        glDepthFunc(invertedMasks ? GL_GREATER : GL_LESS);
        std::vector<const CKvMaskGeometry*> geometries;
        for (const CKvMask* mask : *draw.masks)
            geometries.push_back(&MaskGeometryFor(*mask, std::uint32_t(width), std::uint32_t(height), invertedMasks));
        DrawMaskGeometry(geometries, std::uint32_t(width), std::uint32_t(height), dest, compTex, program.GetOpacity());
    }
    blend.Unbind();
    if (byDepth) {
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    }
    if (unprocessed) unprocessed->Unbind();
    drawnResult->Unbind();
    std::optional<SKvPictureCoverage> kept;
    if (carried) kept = *carried;
    last = out ? CKvRef<CKvWalkSurface>::Adopt(new CKvGLSurface(*this, *out)) : CKvRef<CKvWalkSurface>();
    if (out) {
        out->Unbind();
        static_cast<CKvGLSurface&>(*last).coverage = kept;
    }
    return true;
}

const SKvPictureCoverage* CKvGLCompositingEngine::CarriedCoverage(const std::vector<CKvGLSurface*>& sources,
                                                                  std::int32_t width, std::int32_t height) {
    // One picture, drawn at its own size: a pass of two pictures, or one that centres a picture of another size
    // in it, has the picture anywhere.
    if (sources.size() != 1 || !sources.front() || !sources.front()->coverage) return nullptr;
    std::int32_t w = 0, h = 0;
    if (!sources.front()->GetPictureSize(w, h) || w != width || h != height) return nullptr;
    return &*sources.front()->coverage;
}

CKvGLRenderTarget* CKvGLCompositingEngine::TakeTarget(std::int32_t width, std::int32_t height) {
    CKvGLRenderTarget* target = GetRenderTarget(std::uint32_t(width), std::uint32_t(height));
    if (!target) return nullptr;
    target->valid = CKvRect{0, 0, width, height};
    target->Bind();
    return target;
}
