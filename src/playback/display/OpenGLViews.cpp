#include <algorithm>
#include <cstring>
#include <string>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionSource.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLRenderTarget.h"
#include "composition/ScreenLayout.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "grading/MaskOverlay.h"
#include "grading/TransformGizmo.h"
#include "imaging/FrameBuffer.h"
#include "playback/display/ImageAnalysis.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"

// The views into the kept picture: each view's composition through the OpenGL engine, its stereo passes, the split
// and wipe layouts, the fade and the marks drawn over them.

using kvdisplay::ColourOf;

namespace {

/// The terms that the composed stereo modes append to each eye's composition.
struct ModeTerms {
    std::uint32_t mode;
    const char* first;
    const char* second;
};
constexpr ModeTerms kModeTerms[] = {
    {1, "|*anaglyphred", "|*anaglyphcyan"},
    {6, "|*noop", "|*blendbg 0.5"},
    {7, "|*mscopeeven", "|*mscopeodd"},
    {8, "|*diffmapbg", "|*diffmapfg"},
};

const ModeTerms* TermsOf(std::uint32_t mode) {
    for (const ModeTerms& terms : kModeTerms)
        if (terms.mode == mode) return &terms;
    return nullptr;
}

/// The interleaved modes for 3D monitors: the second eye takes every other pixel of the window (where column
/// plus row is even, the odd rows or the odd columns), so each eye's pixels are the monitor's whatever the zoom.
/// The program draws the second eye's picture and drops the first eye's pixels. fragment.position is the pixel's
/// centre in the kept picture, whose row 0 is the window's top row: half of it has the fraction 0.25 for an even
/// pixel and 0.75 for an odd one.
const char* InterleaveProgramOf(std::uint32_t mode) {
    switch (EStereoDisplayMode(mode)) {
        case EStereoDisplayMode::Pattern:
            return "!!ARBfp1.0\nTEMP p;\nADD p.x, fragment.position.x, fragment.position.y;\nMUL p.x, p.x, 0.5;\n"
                   "FRC p.x, p.x;\nSUB p.x, p.x, 0.25;\nKIL p.x;\n"
                   "TEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND";
        case EStereoDisplayMode::Scanlines:
            return "!!ARBfp1.0\nTEMP p;\nMUL p.x, fragment.position.y, 0.5;\nFRC p.x, p.x;\nSUB p.x, p.x, 0.5;\n"
                   "KIL p.x;\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND";
        case EStereoDisplayMode::Columns:
            return "!!ARBfp1.0\nTEMP p;\nMUL p.x, fragment.position.x, 0.5;\nFRC p.x, p.x;\nSUB p.x, p.x, 0.5;\n"
                   "KIL p.x;\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND";
        default:
            return nullptr;
    }
}

}  // namespace

std::int32_t CKvOpenGLBlitter::SourceResolutionFactor(const View& view, bool secondEye) const {
    if (!IsSourceResolutionRendering()) return 1;
    const CKvFrameBuffer* frame = secondEye && view.secondEye ? view.secondEye : view.image;
    if (!frame || IsPlaceholder(frame)) frame = view.secondEye;
    if (!frame || IsPlaceholder(frame) || frame->GetWidth() == 0 || frame->GetHeight() == 0) return 1;
    // Whole steps only: a frame at two thirds of its source's size renders at full size.
    const CKvSize nominal = NominalSize(*frame);
    return std::max<std::int32_t>(1, std::min(nominal.width / std::int32_t(frame->GetWidth()),
                                              nominal.height / std::int32_t(frame->GetHeight())));
}

bool CKvOpenGLBlitter::Scissor(const CKvRect& rect) {
    m_context->PushScissor();
    return !m_context->SetScissor(rect, true);
}

void CKvOpenGLBlitter::DrawView(std::uint32_t index) {
    if (!m_context || !m_pictureValid) return;
    BindPicture();
    m_context->PushScissorMarker();
    const View& view = GetView(index);
    if (!view.cellRect.IsEmpty() && !Scissor(view.cellRect)) {
        m_context->PopToMarker();
        return;
    }
    // Framing: the framed picture lies in its crop rectangle within the output frame (the view rectangle), and
    // what the framing cuts off stays clear, as in the rendered file. Crop preview (a pan and scan in the
    // composition): the whole picture is drawn where it lies around the crop, uncut, and the framed part is
    // marked over it afterwards.
    const bool cropPreview =
        GetCropPreviewMode() != 0 && view.source &&
        std::string(view.source->GetCompositionString(false, 0, true).GetText()).find("panscan") != std::string::npos;
    if (!cropPreview && !view.viewRect.IsEmpty() &&
        (!Scissor(view.viewRect) || (view.cropRect != view.viewRect && !Scissor(view.cropRect)))) {
        m_context->PopToMarker();
        return;
    }
    const CKvRect rect = cropPreview ? view.scaledRect : view.cropRect;

    // Stereo passes. SDI dual link sends each eye down a stream of its own: a mono view goes down both.
    const bool forced = IsStereoForced();
    const bool sdiDual = IsSdiDual();
    std::int32_t passes = ((m_stereoMode == 0 && !sdiDual) || forced) ? 1 : 2;
    bool stereoView = passes > 1;
    if (stereoView && (view.source ? !view.source->IsStereo() : !view.secondEye)) {
        passes = sdiDual ? 2 : 1;
        stereoView = false;
    }
    // A mono view shows its one picture in every mode, the single-eye ones too.
    const std::int32_t firstEye = stereoView && m_stereoMode == 13 ? 1 : 0;
    const std::int32_t endEye = stereoView && m_stereoMode == 12 ? 1 : passes;
    // The image-analysis workers learn that a new picture is on its way for their eye.
    if (!forced || index == 0) {
        CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
        CKvImageAnalysis& second = CKvImageAnalysis::SecondInstance();
        const std::uint32_t serial = std::max(first.GetFrameSerial(), second.GetFrameSerial()) + 1;
        first.SetFrameSerial(serial);
        if (forced || (passes > 1 && m_stereoMode != 12 && m_stereoMode != 13)) second.SetFrameSerial(serial);
    }
    const ModeTerms* terms = passes > 1 && !sdiDual ? TermsOf(m_stereoMode) : nullptr;
    // An interleaved mode draws the second eye on a picture of its own and lays it over the first through the
    // window's pixel pattern once both are drawn, after the view's scaling.
    const char* interleave = passes > 1 && !sdiDual ? InterleaveProgramOf(m_stereoMode) : nullptr;
    const bool interleaved = interleave && PrepareSecondEyePicture();
    const CKvScreenLayout* layout = GetScreenLayout();
    const bool blendSecond = layout && HasLayoutSplit() && layout->GetSplit() == CKvScreenLayout::ESplit::Blend &&
                             index == (IsSwapSides() ? 0u : 1u);

    for (std::int32_t eye = firstEye; eye < endEye; ++eye) {
        // Under SDI dual the first stream carries the eye that the swap would otherwise put second.
        const bool eyeSelector = forced ? index != 0 : ((((eye != 0) != GetSwapStereoEyes()) != sdiDual) && stereoView);
        // Quad-buffer stereo and SDI dual: the second pass goes to the second eye's picture.
        m_drawingRight = eye != 0 && ((IsQuadBufferMode() && stereoView) || sdiDual);
        m_drawingSecondEye = interleaved && eye != 0;
        BindPicture();
        if (!view.source) {
            // Nothing crops a frame drawn as it is: the whole of it goes where the whole picture lies.
            DrawFrame(index, eyeSelector, view.scaledRect);
            continue;
        }
        CKvRect viewport = rect;
        if (IsMirrorX()) std::swap(viewport.left, viewport.right);
        if (IsMirrorY()) std::swap(viewport.top, viewport.bottom);
        CKvString pipeline = view.source->GetCompositionString(true, eyeSelector ? 1 : 0, true);
        if (pipeline.IsEmpty()) continue;
        if (GetChannelView() != 0) {
            CKvString term;
            term.Format("|*channelview%u", unsigned(GetChannelView()));
            pipeline += term;
        }
        if (terms) pipeline += eye == 0 ? terms->first : terms->second;
        if (blendSecond && !pipeline.EndsWith("|*blendbg 0.5", false)) pipeline += "|*blendbg 0.5";
        const bool sideBySide = m_stereoMode == std::uint32_t(EStereoDisplayMode::SideBySide) && passes > 1;
        bool scissored = false;
        if (sideBySide) {
            // Each eye squeezed into its half of the output. The scissor is that half of the squeezed view (and
            // the cell): the view's own rectangle would cut the squeezed picture away.
            const CKvRect output = GetViewRect(true);
            const std::int32_t half = output.Width() / 2;
            viewport.left /= 2;
            viewport.right /= 2;
            if (eye != 0) {
                viewport.left += half;
                viewport.right += half;
            }
            CKvRect clip{std::min(viewport.left, viewport.right), std::min(viewport.top, viewport.bottom),
                         std::max(viewport.left, viewport.right), std::max(viewport.top, viewport.bottom)};
            (void)clip.Intersect(eye == 0 ? CKvRect{0, 0, half, output.bottom}
                                          : CKvRect{half, 0, output.Width(), output.bottom});
            if (!view.cellRect.IsEmpty()) (void)clip.Intersect(view.cellRect);
            scissored = true;
            m_context->PushScissor();
            (void)m_context->SetScissor(clip, false);
        }
        IKvCompositingEngine* engine = GetCompositingEngine();
        if (!engine) break;
        engine->SetCurrentProbe(index);
        CKvRenderRequest request;
        request.composition = pipeline;
        request.source = view.source;
        // Previewing the crop renders the whole picture; source-resolution rendering divides both sizes.
        const CKvSize output = cropPreview ? view.pictureSize : view.resampledSize;
        const std::int32_t factor = SourceResolutionFactor(view, eyeSelector);
        request.canvasWidth = view.pictureSize.width / factor;
        request.canvasHeight = view.pictureSize.height / factor;
        request.outputWidth = output.width / factor;
        request.outputHeight = output.height / factor;
        request.pixelSize = 1.0 / factor;
        request.inputsAtPixelSize = IsSourceResolutionRendering();
        request.outputRect = viewport;
        request.glTarget = m_drawingRight && m_rightPicture ? m_rightPicture.get()
                           : m_drawingSecondEye             ? m_secondEyePicture.get()
                                                            : m_picture.get();
        request.glContext = m_context.get();
        request.mirror = eyeSelector;
        request.readoutSlot =
            std::uint8_t(forced ? index != 0 : (eye != 0 && m_stereoMode != 12 && m_stereoMode != 13));
        request.readoutEnabled = IsReadout();
        request.readoutMayLag = IsReadoutMayLag();
        if (request.readoutEnabled)
            (request.readoutSlot ? CKvImageAnalysis::SecondInstance() : CKvImageAnalysis::FirstInstance())
                .SetPlaying(request.readoutMayLag);
        m_lastPipelines.push_back(pipeline);
        m_lastRenderSizes.push_back({{request.canvasWidth, request.canvasHeight},
                                     {request.outputWidth, request.outputHeight},
                                     request.pixelSize});
        if (!engine->Render(request)) {
            CKvEnvironment::Instance().GetLogger().Log("OpenGL", "The view %u could not be drawn (error %u): %s",
                                                       unsigned(index), unsigned(engine->GetLastError()),
                                                       pipeline.GetText());
            // The eye's analysis will not run for this picture: its partner must not wait for it.
            if (request.readoutEnabled)
                (request.readoutSlot ? CKvImageAnalysis::SecondInstance() : CKvImageAnalysis::FirstInstance())
                    .AbandonPicture();
        }
        BindPicture();
        if (scissored) m_context->PopScissor();
    }
    m_drawingSecondEye = false;
    if (interleaved) {
        CKvRect area{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                     std::max(rect.top, rect.bottom)};
        if (!view.cellRect.IsEmpty()) (void)area.Intersect(view.cellRect);
        LaySecondEyeOver(area, m_stereoMode, interleave);
    }
    m_context->PopToMarker();
    // Under SDI dual each eye's picture gets the marks.
    for (const bool right : {false, true}) {
        if (right && !(sdiDual && m_rightPicture)) break;
        m_drawingRight = right;
        BindPicture();
        if (view.source) DrawViewMarks(index, cropPreview);
    }
    m_drawingRight = false;
    BindPicture();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool CKvOpenGLBlitter::PrepareSecondEyePicture() {
    if (!m_secondEyePicture) m_secondEyePicture = std::make_unique<CKvGLRenderTarget>();
    // Making a frame buffer binds it: the target bound now must know that it is no longer.
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    const bool allocated =
        m_secondEyePicture->Allocate(std::uint32_t(m_pictureSize.width), std::uint32_t(m_pictureSize.height), 8, false);
    BindPicture();
    if (!allocated) return false;
    const std::uint32_t back = GetBackColour();
    m_secondEyePicture->RequestClear({std::uint8_t(back), std::uint8_t(back >> 8), std::uint8_t(back >> 16), 0});
    return true;
}

void CKvOpenGLBlitter::LaySecondEyeOver(const CKvRect& area, std::uint32_t mode, const char* program) {
    if (area.IsEmpty()) return;
    GLuint& name = m_interleavePrograms[mode];
    if (name == 0) {
        kvgl::GenPrograms(1, &name);
        kvgl::BindProgram(name);
        kvgl::ProgramString(GLsizei(std::strlen(program)), program);
        GLint error = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &error);
        if (error != -1) {
            CKvEnvironment::Instance().GetLogger().Log(
                "OpenGL", "The interleaved stereo program of mode %u fails: %s", unsigned(mode),
                reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)));
            kvgl::DeletePrograms(1, &name);
            name = 0;
            return;
        }
    }
    BindPicture();
    glDisable(GL_BLEND);
    kvgl::BindProgram(name);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    m_secondEyePicture->BindTexture(0, false);
    kvdisplay::TexturedQuad(area, area.left, area.top, area.right, area.bottom);
    m_secondEyePicture->UnbindTexture();
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void CKvOpenGLBlitter::DrawViewMarks(std::uint32_t index, bool cropPreview) {
    const View& view = GetView(index);
    const CKvRect& rect = view.viewRect;
    if (cropPreview) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (GetCropPreviewMode() == 1) {
            // Dim what lies outside the framed picture.
            float back[4];
            ColourOf(GetBackColour(), back);
            glColor4f(back[0], back[1], back[2], 0.6666667f);
            const std::int32_t w = m_pictureSize.width, h = m_pictureSize.height;
            const CKvRect bands[] = {{0, 0, w, rect.top},
                                     {0, rect.bottom, w, h},
                                     {0, rect.top, rect.left, rect.bottom},
                                     {rect.right, rect.top, w, rect.bottom}};
            for (const CKvRect& band : bands)
                if (!band.IsEmpty()) glRecti(band.left, band.top, band.right, band.bottom);
        } else {
            glEnable(GL_LINE_SMOOTH);
            glColor4f(0, 1, 0, 0.75f);
            glBegin(GL_LINE_LOOP);
            glVertex2d(rect.left + 0.5, rect.top + 0.5);
            glVertex2d(rect.right - 0.5, rect.top + 0.5);
            glVertex2d(rect.right - 0.5, rect.bottom - 0.5);
            glVertex2d(rect.left + 0.5, rect.bottom - 0.5);
            glEnd();
            glDisable(GL_LINE_SMOOTH);
        }
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (IsPlaceholder(view.image) || rect.IsEmpty()) return;
    DrawViewAnnotations(index, {});
    if (!GetSafeAreaGuides().empty()) DrawSafeAreaGuides(rect);
}

void CKvOpenGLBlitter::DrawSplitViews() {
    if (!m_context || !m_pictureValid) return;
    BindPicture();
    const CKvRect picture = GetPictureRect();
    const CKvPoint split = GetSplit();
    const bool sideBySide = IsSideBySide(), overUnder = IsOverUnder();
    const bool cut = IsWipeActive() && (sideBySide || overUnder);
    const std::uint32_t first = IsSwapSides() ? 1 : 0;
    CKvRect part = picture;
    m_context->PushScissor();
    if (cut) {
        if (sideBySide)
            part.right = split.x;
        else
            part.bottom = split.y;
        (void)m_context->SetScissor(part, false);
    }
    DrawView(first);
    m_context->PopScissor();
    m_context->PushScissor();
    part = picture;
    if (cut) {
        if (sideBySide)
            part.left = split.x;
        else
            part.top = split.y;
        (void)m_context->SetScissor(part, false);
    }
    DrawView(1 - first);
    m_context->PopScissor();
}

void CKvOpenGLBlitter::DrawViewOverlays() {
    if (!m_context) return;
    // Each picture that goes out: the second eye's too under SDI dual.
    for (const bool right : {false, true}) {
        if (right && !(IsSdiDual() && m_rightPicture)) break;
        if (!ViewsRedrawn() || !m_pictureValid) break;
        m_drawingRight = right;
        BindPicture();
        m_context->ClearScissorStack();
        glDisable(GL_SCISSOR_TEST);
        const float dim = GetFadeLevel();
        if (dim > 0.001f) {
            // The fade: the back colour over the picture at the fade level.
            float back[4];
            ColourOf(GetBackColour(), back);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(back[0], back[1], back[2], dim);
            glRecti(0, 0, m_pictureSize.width, m_pictureSize.height);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        DrawEditorMarks();
    }
    m_drawingRight = false;
    // The base draws its labels, burn-ins and message window into the picture next, so that they go out with it.
    if (ViewsRedrawn() && m_pictureValid) {
        BindPicture();
        m_overPicture = true;
    }
}

void CKvOpenGLBlitter::ShowOutput() {
    m_overPicture = false;
    if (KeepsFrame()) {
        // The picture and the windows go into the kept frame at the present, where they changed.
        m_composed.clear();
        m_recording = true;
        return;
    }
    if (m_context) ShowPicture();
}

void CKvOpenGLBlitter::OverEachEye(const std::function<void()>& draw) {
    draw();
    if (!m_overPicture || !m_rightPicture || !(IsQuadBufferMode() || IsSdiDual())) return;
    m_drawingRight = true;
    BindPicture();
    draw();
    m_drawingRight = false;
    BindPicture();
}

void CKvOpenGLBlitter::DrawEditorMarks() {
    if (!ViewsRedrawn() || !m_pictureValid) return;
    const CKvScreenLayout* layout = GetScreenLayout();
    const std::int32_t cell = layout ? layout->FindCell(layout->GetMasterPlayhead()) : 0;
    if (cell < 0 || std::uint32_t(cell) >= GetViewCount()) return;
    const View& view = GetView(std::uint32_t(cell));
    if (!view.source || IsPlaceholder(view.image)) return;
    // The mask being edited and the transformation widget, over the picture they are in the units of: the
    // whole picture, which a framing's crop or letterbox puts elsewhere than the output frame.
    const CKvRect& picture = view.scaledRect;
    const double displayWidth = std::max(1, view.pictureSize.width),
                 displayHeight = std::max(1, view.pictureSize.height);
    if (const CKvMask* mask = GetMaskOverlay())
        DrawOverlay(BuildMaskOverlay(*mask, picture, displayWidth, displayHeight, IsMarkingUnkeyedPoints()));
    // The widget over the mask's selected points, or the pan and scan's.
    if (const CKvTransformGizmo* gizmo = GetGizmo()) {
        const SKvContourMapping placement = PlaceGizmo(view);
        DrawOverlay(gizmo->BuildDrawing({placement.scale.x, placement.scale.y},
                                        {placement.offset.x, placement.offset.y}, gizmo->CanTransform()));
    }
    const EditorMarks& marks = GetEditorMarks();
    if (!marks.marker.IsEmpty()) {
        DrawRectOutline(marks.marker, 0x80FFFFFF);
        if (marks.centreCross && marks.marker.Width() > 5 && marks.marker.Height() > 5) {
            const std::int32_t cx = (marks.marker.left + marks.marker.right) / 2;
            const std::int32_t cy = (marks.marker.top + marks.marker.bottom) / 2;
            glColor4f(1, 1, 1, 1);
            glRecti(cx - 2, cy, cx + 3, cy + 1);
            glRecti(cx, cy - 2, cx + 1, cy + 3);
        }
    }
    for (std::size_t i = 0; i < marks.trackingPoints.size(); ++i) {
        const CKvPoint& p = marks.trackingPoints[i];
        DrawRectOutline({p.x - 1, p.y - 1, p.x + 2, p.y + 2},
                        std::int32_t(i) == marks.selectedPoint ? 0xFF0000FF : 0xFFFFFFFF);
    }
    const std::size_t count = std::min(marks.vectorStarts.size(), marks.vectors.size());
    if (count == 0) return;
    // Vectors are in the frame's display pixels (its pixel aspect and full resolution applied): scaled onto the
    // view rectangle.
    const CKvRect& r = view.viewRect;
    const double sx = double(r.Width()) / displayWidth, sy = double(r.Height()) / displayHeight;
    glEnable(GL_LINE_SMOOTH);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = r.left + marks.vectorStarts[i][0] * sx, y = r.top + marks.vectorStarts[i][1] * sy;
        glColor4f(0, 1, 0, 1);
        glVertex2d(x - 3, y);
        glVertex2d(x + 3, y);
        glVertex2d(x, y - 3);
        glVertex2d(x, y + 3);
        glColor4f(1, 1, 1, 1);
        glVertex2d(x, y);
        glVertex2d(x + marks.vectors[i][0] * sx, y + marks.vectors[i][1] * sy);
    }
    glEnd();
    glDisable(GL_LINE_SMOOTH);
}

void CKvOpenGLBlitter::DrawOverlay(const CKvOverlayDrawing& drawing) {
    if (drawing.triangles.empty() && drawing.lines.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const auto vertex = [](const CKvOverlayDrawing::Vertex& v) {
        glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        glVertex2d(v.x, v.y);
    };
    glBegin(GL_TRIANGLES);
    for (const CKvOverlayDrawing::Vertex& v : drawing.triangles) vertex(v);
    glEnd();
    glEnable(GL_LINE_SMOOTH);
    glBegin(GL_LINES);
    for (const CKvOverlayDrawing::Vertex& v : drawing.lines) vertex(v);
    glEnd();
    glDisable(GL_LINE_SMOOTH);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
