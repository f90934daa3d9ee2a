#pragma once

#include <cstdint>

#include "ui/core/Window.h"

class CKvTimelineView;

/// The narrow strip beside a timeline view's scroll bar that shows which tracks belong to which track group: a
/// bracket from each group's begin marker to its end marker, nested groups further out. Markers without a partner
/// are shown in their own colour. Main thread only.
class CKvTrackGroupBrackets final : public CKvWindow {
public:
    static constexpr std::uint32_t kMatchedColour = 0x80a0a0a0u;
    static constexpr std::uint32_t kUnmatchedColour = 0x80a0a0c8u;

    explicit CKvTrackGroupBrackets(CKvTimelineView& view);

    /// Depths and colours of the group markers again, and the strip's visibility and width.
    void Update();
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// The largest nesting depth; 0 without group markers.
    [[nodiscard]] std::int32_t GetDepth() const { return m_depth; }

private:
    CKvTimelineView& m_view;
    std::int32_t m_depth = 0;
};
