#include "imaging/RenderQuality.h"

#include <cmath>
#include <string_view>

namespace {

constexpr const char* kDepthNames[] = {"", "8", "max16f", "32f", "trans"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

CKvRenderQuality::CKvRenderQuality(std::uint32_t level, EDepthKind depth, const CKvString& sizeText, bool draft)
    : m_level(level > 3 ? 0 : level), m_depth(depth), m_draft(draft) {
    if (!sizeText.IsEmpty()) (void)m_size.Parse(sizeText);
}

void CKvRenderQuality::ApplyLevelScale() {
    const double percent = 100.0 * std::pow(0.5, m_level);
    m_size.Clear();
    m_size.SetWidth(percent, true);
    m_size.SetHeight(percent, true);
}

CKvString CKvRenderQuality::ToText() const {
    CKvString text = CKvString::FromUInt(m_level);
    const auto depth = static_cast<std::uint32_t>(m_depth);
    if (depth >= 1 && depth <= 4) {
        text.Append(",");
        text.Append(kDepthNames[depth]);
    }
    if (!m_size.IsIdentity()) {
        text.Append("[");
        text += m_size.ToText();
        text.Append("]");
    }
    if (m_draft) text.Append(",draft");
    return text;
}

std::unique_ptr<CKvRenderQuality> CKvRenderQuality::Parse(const CKvString& source) {
    std::string_view text = Trim(source.View());
    if (text.empty() || text.front() < '0' || text.front() > '9') return nullptr;
    auto quality = std::make_unique<CKvRenderQuality>();
    std::uint32_t level = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        level = level * 10 + static_cast<std::uint32_t>(text.front() - '0');
        if (level > 1000) return nullptr;
        text.remove_prefix(1);
    }
    quality->m_level = level > 3 ? 0 : level;
    while (!text.empty()) {
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            if (close == std::string_view::npos) return nullptr;
            if (!quality->m_size.Parse(CKvString(text.substr(1, close - 1)))) return nullptr;
            text.remove_prefix(close + 1);
            continue;
        }
        if (text.front() != ',') return nullptr;
        text.remove_prefix(1);
        const std::size_t end = text.find_first_of(",[");
        const std::string_view word = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        if (EqualsNoCase(word, "draft")) {
            quality->m_draft = true;
            continue;
        }
        bool known = false;
        for (std::uint32_t kind = 1; kind <= 4 && !known; ++kind) {
            if (EqualsNoCase(word, kDepthNames[kind])) {
                quality->m_depth = static_cast<EDepthKind>(kind);
                known = true;
            }
        }
        if (!known) return nullptr;
    }
    return quality;
}

EPlanarSample CKvRenderQuality::ChoosePrecision(EPlanarSample requested) const {
    const auto code = static_cast<std::int32_t>(requested);
    switch (m_depth) {
        case EDepthKind::Bits8:
            return EPlanarSample::UInt8;
        case EDepthKind::Max16f: {
            const bool reduced = m_level > 0 && !m_size.IsIdentity();
            if (requested == EPlanarSample::UInt8 || reduced) return EPlanarSample::UInt8;
            return code >= 4 ? EPlanarSample::UInt16 : EPlanarSample::Half;
        }
        case EDepthKind::Float32:
            return EPlanarSample::Float;
        default:
            if (code > 3) return m_draft ? EPlanarSample::UInt8 : EPlanarSample::UInt16;
            return requested;
    }
}
