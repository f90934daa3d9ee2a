#pragma once

#include <array>

#include "ui/core/Window.h"

class CKvRasterImage;

/// The render dialog's four stages (read, decode, render, write) with their times in milliseconds, the one that
/// limits the render's speed marked slow. Fed with every progress text of the render. Main thread only.
class CKvBottleneckIndicator final : public CKvWindow {
public:
    /// The render's times, in the order the progress text carries them.
    enum ETime : std::size_t { Load, Insert, WaitCache, Render, WaitWriter, Write, TimeCount };

    CKvBottleneckIndicator(CKvWindowContainer* parent, const CKvRect& rect);

    /// Takes the timings after the text's first "|" and cuts them off, leaving the progress line; a text without
    /// one hides the indicator.
    void SetStatus(CKvString& text);
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] double GetTime(ETime which) const { return m_times[which]; }
    /// Which of the four stages shows its slow picture: 0 read, 1 decode, 2 render, 3 write.
    [[nodiscard]] bool IsSlow(std::size_t stage) const;

private:
    std::array<const CKvRasterImage*, 8> m_icons{};  // the UI resources': OK and slow for each stage
    std::array<double, TimeCount> m_times{};         // milliseconds
    CKvString m_statusText;
};
