#include "compositing/software/SoftwareSurface.h"

#include <algorithm>

#include "colour/Lut.h"
#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"
#include "imaging/FrameBuffer.h"
#include "imaging/ImageBuffer.h"

CKvSoftwareSurface::CKvSoftwareSurface(std::shared_ptr<CKvLut> lut)
    : m_kind(EKind::Lut), m_lut(std::move(lut)), m_lutKind(KindOf(*m_lut)) {}

bool CKvSoftwareSurface::GetPictureSize(std::int32_t& width, std::int32_t& height) const {
    if (m_kind == EKind::Lut) return false;
    width = m_frame ? static_cast<std::int32_t>(m_frame->GetWidth()) : m_picture.width;
    height = m_frame ? static_cast<std::int32_t>(m_frame->GetHeight()) : m_picture.height;
    return true;
}

namespace {

template <typename Read>
void WithImageOf(CKvFrameBuffer& frame, Read&& read) {
    if (frame.IsKindOf<CKvImageBuffer>()) {
        read(static_cast<CKvImageBuffer&>(frame));
    } else {
        CKvImageBuffer view(frame);
        read(view);
    }
}

}  // namespace

const CKvWorkingPicture& CKvSoftwareSurface::Pixels() {
    if (m_frame && m_picture.pixels.empty()) {
        const std::int32_t w = static_cast<std::int32_t>(m_frame->GetWidth());
        const std::int32_t h = static_cast<std::int32_t>(m_frame->GetHeight());
        m_picture = CKvWorkingPicture(w, h, CKvWorkingPicture::Uncleared{});
        WithImageOf(*m_frame, [&](const CKvImageBuffer& image) {
            for (std::int32_t y = 0; y < h; ++y)
                image.ReadRowRgbaF(static_cast<std::uint32_t>(y), 0, static_cast<std::uint32_t>(w), m_picture.At(0, y));
        });
    }
    return m_picture;
}

void CKvSoftwareSurface::ReadRow(std::int32_t y, std::int32_t x, std::int32_t count, float* rgba) {
    if (count <= 0) return;
    if (m_frame && m_picture.pixels.empty()) {
        WithImageOf(*m_frame, [&](const CKvImageBuffer& image) {
            image.ReadRowRgbaF(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x),
                               static_cast<std::uint32_t>(count), rgba);
        });
        return;
    }
    std::copy_n(m_picture.At(x, y), std::size_t(count) * 4, rgba);
}

EWalkLutKind CKvSoftwareSurface::KindOf(const CKvLut& lut) {
    if (!lut.Is3D()) return EWalkLutKind::Table1D;
    return lut.GetNext() ? EWalkLutKind::CubeWithShaper : EWalkLutKind::Cube;
}

bool BindLutToMachine(CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters, const CKvLut& lut,
                      std::uint32_t unit) {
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
    // The lattice's own scale and offset: texel centres lie at (i + 0.5) / N, lattice point i at colour i / (N - 1).
    const CKvString index = CKvString::FromUInt(unit);
    const auto &scale = first->GetTexScale(), &offset = first->GetTexOffset();
    const double scales[] = {scale[0], scale[1], scale[2], 1.0}, offsets[] = {offset[0], offset[1], offset[2], 0.0};
    (void)parameters.SetVector(CKvString("__scale") + index, scales);
    (void)parameters.SetVector(CKvString("__offset") + index, offsets);
    return true;
}
