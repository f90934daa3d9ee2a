#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/core/DragPayload.h"
#include "ui/widgets/DragDropWidget.h"

class CKvTrack;

// What the icons of the timeline set-up palette carry when they are dragged onto a timeline view: the view
// recognises each by its class and builds the new track from it.

/// A new grading track with one empty grading clip.
class CKvGradingDragItem final : public CKvDragPayload {
public:
    CKvGradingDragItem() { AddTypeId<CKvGradingDragItem>(); }
};

/// A new mask track with one clip of a mask made from the value.
class CKvMaskDragItem final : public CKvDragPayload {
public:
    explicit CKvMaskDragItem(std::int32_t value) : m_value(value) { AddTypeId<CKvMaskDragItem>(); }
    [[nodiscard]] std::int32_t GetValue() const { return m_value; }

private:
    std::int32_t m_value;
};

/// A new dissolve track: a fade with the envelope `envelope` (0 constant up, 1 constant down, 2 linear up, 3 linear
/// down), then the envelope `envelopeAfter`.
class CKvOperatorDragItem final : public CKvDragPayload {
public:
    CKvOperatorDragItem(std::int32_t envelope, std::int32_t envelopeAfter)
        : m_envelope(envelope), m_envelopeAfter(envelopeAfter) {
        AddTypeId<CKvOperatorDragItem>();
    }
    [[nodiscard]] std::int32_t GetEnvelope() const { return m_envelope; }
    [[nodiscard]] std::int32_t GetEnvelopeAfter() const { return m_envelopeAfter; }

private:
    std::int32_t m_envelope;
    std::int32_t m_envelopeAfter;
};

/// A new video track with a shot of the timeline's solid-colour reel of that colour (red, green, blue, alpha).
class CKvSolidColorDragItem final : public CKvDragPayload {
public:
    explicit CKvSolidColorDragItem(const std::array<float, 4>& colour) : m_colour(colour) {
        AddTypeId<CKvSolidColorDragItem>();
    }
    [[nodiscard]] const std::array<float, 4>& GetColour() const { return m_colour; }

private:
    std::array<float, 4> m_colour;
};

/// A new pan and scan track with one clip.
class CKvPanScanDragItem final : public CKvDragPayload {
public:
    CKvPanScanDragItem() { AddTypeId<CKvPanScanDragItem>(); }
};

/// A new track group marker: the track of its kind, which the drop takes over; a drop that nobody takes
/// discards it with the payload.
class CKvTrackGroupDragItem final : public CKvDragPayload {
public:
    explicit CKvTrackGroupDragItem(bool end);
    ~CKvTrackGroupDragItem() override;
    [[nodiscard]] bool IsEnd() const { return m_end; }
    /// The marker track, until a drop takes it.
    [[nodiscard]] std::unique_ptr<CKvTrack> TakeTrack();

private:
    bool m_end;
    std::unique_ptr<CKvTrack> m_track;
};

/// The palette's icons; each makes a new payload of its kind for every drag.
class CKvGradingIcon final : public CKvDragDropWidget {
public:
    CKvGradingIcon(CKvWindowContainer* parent, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;
};

class CKvPanScanIcon final : public CKvDragDropWidget {
public:
    CKvPanScanIcon(CKvWindowContainer* parent, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;
};

class CKvSolidClipIcon final : public CKvDragDropWidget {
public:
    CKvSolidClipIcon(CKvWindowContainer* parent, bool white, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;

private:
    bool m_white;
};

class CKvTrackGroupIcon final : public CKvDragDropWidget {
public:
    CKvTrackGroupIcon(CKvWindowContainer* parent, bool end, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;

private:
    bool m_end;
};

/// `index` picks the picture and the envelope (0 "DissolveUpIcon" … 3 "DissolveTopToBottomIcon"); `value` is the
/// envelope after it.
class CKvDissolveIcon final : public CKvDragDropWidget {
public:
    CKvDissolveIcon(CKvWindowContainer* parent, std::int32_t index, std::int32_t value, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;

private:
    std::int32_t m_index;
    std::int32_t m_value;
};

class CKvMaskIcon final : public CKvDragDropWidget {
public:
    CKvMaskIcon(CKvWindowContainer* parent, const CKvString& image, std::int32_t value, const CKvRect& rect);
    [[nodiscard]] std::unique_ptr<CKvDragPayload> CreateDragPayload() override;

private:
    std::int32_t m_value;
};
