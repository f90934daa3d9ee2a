#include "panels/timeline/ElementIcons.h"

#include <algorithm>

#include "timeline/clips/Track.h"

namespace {

// The palette's icons are drawn in this grey.
constexpr std::uint32_t kIconColour = 0xffa0a0a0u;

const char* const kDissolvePictures[] = {"DissolveUpIcon", "DissolveDownIcon", "DissolveBottomToTopIcon",
                                         "DissolveTopToBottomIcon"};

template <typename Icon>
void Tint(Icon& icon) {
    icon.SetColour(kIconColour);
}

}  // namespace

CKvTrackGroupDragItem::CKvTrackGroupDragItem(bool end)
    : m_end(end), m_track(std::make_unique<CKvTrack>(end ? EKvClipKind::GroupEnd : EKvClipKind::GroupBegin)) {
    AddTypeId<CKvTrackGroupDragItem>();
}

CKvTrackGroupDragItem::~CKvTrackGroupDragItem() = default;

std::unique_ptr<CKvTrack> CKvTrackGroupDragItem::TakeTrack() {
    return std::move(m_track);
}

CKvGradingIcon::CKvGradingIcon(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(), CKvString("GradingIcon")) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvGradingIcon::CreateDragPayload() {
    return std::make_unique<CKvGradingDragItem>();
}

CKvPanScanIcon::CKvPanScanIcon(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(), CKvString("PanAndScanIcon")) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvPanScanIcon::CreateDragPayload() {
    return std::make_unique<CKvPanScanDragItem>();
}

CKvSolidClipIcon::CKvSolidClipIcon(CKvWindowContainer* parent, bool white, const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(),
                        CKvString(white ? "SolidClipWhite" : "SolidClipBlack")),
      m_white(white) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvSolidClipIcon::CreateDragPayload() {
    const float level = m_white ? 1.0f : 0.0f;
    return std::make_unique<CKvSolidColorDragItem>(std::array<float, 4>{level, level, level, 1.0f});
}

CKvTrackGroupIcon::CKvTrackGroupIcon(CKvWindowContainer* parent, bool end, const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(),
                        CKvString(end ? "TrackGroupEndIcon" : "TrackGroupStartIcon")),
      m_end(end) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvTrackGroupIcon::CreateDragPayload() {
    return std::make_unique<CKvTrackGroupDragItem>(m_end);
}

CKvDissolveIcon::CKvDissolveIcon(CKvWindowContainer* parent, std::int32_t index, std::int32_t value,
                                 const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(),
                        CKvString(kDissolvePictures[std::clamp(index, 0, 3)])),
      m_index(std::clamp(index, 0, 3)),
      m_value(value) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvDissolveIcon::CreateDragPayload() {
    return std::make_unique<CKvOperatorDragItem>(m_index, m_value);
}

CKvMaskIcon::CKvMaskIcon(CKvWindowContainer* parent, const CKvString& image, std::int32_t value, const CKvRect& rect)
    : CKvDragDropWidget(parent, rect, true, CKvString(), CKvString(), image), m_value(value) {
    Tint(*this);
}

std::unique_ptr<CKvDragPayload> CKvMaskIcon::CreateDragPayload() {
    return std::make_unique<CKvMaskDragItem>(m_value);
}
