// Breaking text boxes into lines and placing containers.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "markup/MarkupBox.h"
#include "markup/MarkupMetrics.h"
#include "markup/MarkupObject.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void InsertTabStop(std::vector<std::int32_t>& stops, std::int32_t stop) {
    const auto at = std::lower_bound(stops.begin(), stops.end(), stop);
    if (at == stops.end() || *at != stop) stops.insert(at, stop);
}

/// The area below a picture that hangs from a line: x relative to the text box's left edge.
struct HangingArea {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t remaining = 0;  // pixels of height still below the lines laid so far
};

/// A line record that the line end completes: x relative to the box, y INT_MAX for the line's own baseline.
struct Continuation {
    CKvMarkupLine record;
    bool ownBaseline = false;  // from a Y command
};

/// One walk over a text box's text. The line being built is the state; `EndLine` writes it out.
class TextLayout {
public:
    TextLayout(const CKvString& text, const std::vector<CKvMarkupStyle>& runs,
               const std::vector<CKvMarkupCommand>& commands, const std::vector<CKvMarkupPlacement>& placements,
               const CKvRect& area, std::int32_t y, std::vector<std::int32_t>& tabStops, CKvRect& rect,
               std::vector<CKvMarkupLine>& lines)
        : m_text(text.GetText()),
          m_length(text.GetLength()),
          m_runs(runs),
          m_area(area),
          m_width(area.Width()),
          m_y(y),
          m_tabStops(tabStops),
          m_rect(rect),
          m_lines(lines) {
        m_runAt.assign(static_cast<std::size_t>(m_length) + 1, -1);
        m_commandAt.assign(m_runAt.size(), nullptr);
        m_placementAt.assign(m_runAt.size(), nullptr);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].start >= 0 && runs[r].start <= m_length) m_runAt[runs[r].start] = static_cast<int>(r);
        }
        for (const CKvMarkupCommand& command : commands) {
            if (command.offset >= 0 && command.offset < m_length) m_commandAt[command.offset] = &command;
        }
        for (const CKvMarkupPlacement& placement : placements) {
            if (placement.offset >= 0 && placement.offset < m_length) m_placementAt[placement.offset] = &placement;
        }
    }

    /// Lays every line; returns the y below the text.
    std::int32_t Run();

private:
    struct Break {
        std::int32_t position = -1;
        std::int32_t width = 0;
        CKvMarkupMetrics metrics;
    };

    void BeginLine(std::int32_t start);
    [[nodiscard]] const CKvMarkupStyle& RunInForce(std::int32_t offset) const;
    void RememberBreak(std::int32_t position);
    /// False when the command ends the line.
    bool HandleCommand(const CKvMarkupCommand& command, std::int32_t offset);
    [[nodiscard]] std::int32_t MeasureGlyph(std::int32_t offset, std::int32_t& length);
    [[nodiscard]] std::int32_t MeasureObject(const CKvMarkupPlacement& placement);
    /// The hanging area that the stretch [x, x + width) would reach into; null when none.
    [[nodiscard]] const HangingArea* HangingAreaHit(std::int32_t width) const;
    void EndLine(std::int32_t position, std::int32_t width, const CKvMarkupMetrics& metrics, bool last);

    const char* m_text;
    const std::int32_t m_length;
    const std::vector<CKvMarkupStyle>& m_runs;
    std::vector<int> m_runAt;
    std::vector<const CKvMarkupCommand*> m_commandAt;
    std::vector<const CKvMarkupPlacement*> m_placementAt;
    const CKvRect m_area;
    const std::int32_t m_width;
    std::int32_t m_y;
    std::vector<std::int32_t>& m_tabStops;
    CKvRect& m_rect;
    std::vector<CKvMarkupLine>& m_lines;

    std::vector<HangingArea> m_hanging;     // in effect on this line
    std::vector<HangingArea> m_newHanging;  // made on this line, in effect from the next

    // The line being built.
    std::int32_t m_lineStart = 0;
    std::int32_t m_indent = 0;
    std::int32_t m_alignment = 0;
    CKvMarkupMetrics m_metrics;
    const CKvMarkupStyle* m_run = nullptr;
    std::int32_t m_x = 0;        // width so far, from the indent
    std::int32_t m_pending = 0;  // room the previous glyph or object leaves after its ink
    std::int32_t m_previousGlyph = -1;
    bool m_segmentStart = true;  // the next glyph starts a line or segment: no kerning, no bearing
    bool m_anyOnLine = false;
    bool m_previousBlank = false;
    std::int32_t m_stretchAt = -1;  // offset of a stretching object on the line; -1 when none
    std::int32_t m_segmentOffset = 0;
    Break m_break;
    std::vector<Continuation> m_continuations;
};

const CKvMarkupStyle& TextLayout::RunInForce(std::int32_t offset) const {
    // Runs begin in ascending order; the first begins at 0.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), offset,
                                        [](std::int32_t at, const CKvMarkupStyle& run) { return at < run.start; });
    return after == m_runs.begin() ? m_runs.front() : *(after - 1);
}

void TextLayout::BeginLine(std::int32_t start) {
    m_lineStart = start;
    m_run = &RunInForce(start);
    m_indent = m_run->indent;
    m_alignment = m_run->alignment;
    m_metrics = MeasureMarkupStyle(*m_run);
    m_x = 0;
    m_pending = 0;
    m_previousGlyph = -1;
    m_segmentStart = true;
    m_anyOnLine = false;
    m_previousBlank = false;
    m_stretchAt = -1;
    m_segmentOffset = start;
    m_break = {};
    m_continuations.clear();
    m_lines.push_back({start, 0, INT_MAX});
}

void TextLayout::RememberBreak(std::int32_t position) {
    // Blanks before a break never count in the line's width.
    if (!m_previousBlank) {
        m_break.width = m_x;
        m_break.metrics = m_metrics;
    }
    m_break.position = position;
}

bool TextLayout::HandleCommand(const CKvMarkupCommand& command, std::int32_t offset) {
    const bool percent = (command.flags & CKvMarkupCommand::kPercent) != 0;
    const auto continueAt = [&](std::int32_t target) {
        m_x = target - m_indent;
        m_pending = 0;
        m_continuations.push_back({{offset, target, INT_MAX}, false});
    };
    switch (command.kind) {
        case EMarkupCommand::Break:
            return false;
        case EMarkupCommand::Tab: {
            const auto stop = std::upper_bound(m_tabStops.begin(), m_tabStops.end(), m_indent + m_x);
            if (stop != m_tabStops.end()) continueAt(*stop);
            break;
        }
        case EMarkupCommand::X:
            continueAt(percent ? static_cast<std::int32_t>(std::floor(command.value * m_width / 100.0 + 0.5))
                               : command.value);
            break;
        case EMarkupCommand::Y: {
            const std::int32_t target =
                percent
                    ? static_cast<std::int32_t>(std::floor(command.value * m_area.Height() / 100.0 + m_area.top + 0.5))
                    : command.value;
            m_continuations.push_back({{offset, m_indent + m_x, target}, true});
            m_pending = 0;
            m_hanging.clear();
            m_newHanging.clear();
            break;
        }
        case EMarkupCommand::SetTab: {
            std::int32_t stop = m_indent + m_x;
            if (command.flags & CKvMarkupCommand::kTabHasValue) {
                stop = (command.flags & CKvMarkupCommand::kTabPercent)
                           ? static_cast<std::int32_t>(static_cast<std::int64_t>(m_width) * command.value / 100)
                           : command.value;
            }
            InsertTabStop(m_tabStops, stop);
            break;
        }
        case EMarkupCommand::ResetTabs:
            m_tabStops.clear();
            break;
    }
    return true;
}

std::int32_t TextLayout::MeasureGlyph(std::int32_t offset, std::int32_t& length) {
    CKvFont& font = MarkupFontOf(*m_run);
    const auto glyph = MarkupGlyphAt(font, m_text + offset, length, m_run->size);
    if (!glyph) {
        m_segmentStart = false;
        return 0;
    }
    std::int32_t width = m_pending + glyph->width;
    if (!m_segmentStart) {
        if (m_previousGlyph >= 0) width += font.GetKerning(m_previousGlyph, glyph->index, m_run->size);
        width += glyph->left;
    }
    m_pending = glyph->advanceX - glyph->left - glyph->width;
    m_previousGlyph = glyph->index;
    m_segmentStart = false;
    return width;
}

std::int32_t TextLayout::MeasureObject(const CKvMarkupPlacement& placement) {
    CKvMarkupObject& object = *placement.object;
    if (object.StretchesToWidth()) {
        object.SetWidth(m_width);
        m_stretchAt = placement.offset;
    }
    const std::int32_t width = m_pending + object.GetWidth() + (m_anyOnLine ? placement.border : 0);
    m_pending = placement.border;
    m_previousGlyph = -1;
    m_segmentStart = false;

    const CKvMarkupMetrics run = MeasureMarkupStyle(*m_run);
    const std::int32_t h = object.GetHeight();
    const std::int32_t e = placement.elevation;
    switch (placement.verticalAlignment) {
        case 3:
            m_metrics.ascent = std::max(m_metrics.ascent, run.ascent + e);
            // The room after the picture belongs to it too, so that the lines beside it keep the border.
            m_newHanging.push_back({m_x + m_indent, m_x + m_indent + width + placement.border, h - e});
            break;
        case 2: {
            const std::int32_t t = h - (run.descent + 1) - run.ascent;
            m_metrics.ascent = std::max(m_metrics.ascent, t / 2 + e + run.ascent);
            m_metrics.descent = std::max(m_metrics.descent, t - t / 2 - e + run.descent + 1);
            break;
        }
        default:
            m_metrics.ascent = std::max(m_metrics.ascent, e + h);
            break;
    }
    return width;
}

const HangingArea* TextLayout::HangingAreaHit(std::int32_t width) const {
    for (const HangingArea& area : m_hanging) {
        if (m_x + m_indent < area.right && m_x + width + m_indent > area.left) return &area;
    }
    return nullptr;
}

void TextLayout::EndLine(std::int32_t position, std::int32_t width, const CKvMarkupMetrics& metrics, bool last) {
    std::int32_t x = m_area.left + m_indent;
    if (m_alignment == 1) {
        x = m_area.left + m_width - width - m_indent;
    } else if (m_alignment == 2) {
        x = m_area.left + m_indent + ((m_width - width - m_indent) >> 1);
    }
    std::int32_t baseline = m_y + metrics.ascent;
    // A stretching object that made the line end stays for the next line.
    const bool stretched = m_stretchAt >= 0 && m_stretchAt < position;
    const auto grow = [&](std::int32_t left, std::int32_t right, std::int32_t base) {
        if (!stretched) {
            m_rect.left = std::min(m_rect.left, left);
            m_rect.right = std::max(m_rect.right, right);
        }
        m_rect.top = std::min(m_rect.top, base - metrics.ascent);
        m_rect.bottom = std::max(m_rect.bottom, base + metrics.descent + metrics.gap);
    };
    m_lines.back().x = x;
    m_lines.back().y = baseline;
    grow(x, x + width, baseline);
    // Commands after the break are met again on the next line.
    for (Continuation& continuation : m_continuations) {
        if (continuation.record.start >= position) break;
        CKvMarkupLine record = continuation.record;
        record.x += m_area.left;
        if (continuation.ownBaseline) {
            baseline = record.y;
            grow(record.x, record.x, baseline);
        } else {
            record.y = baseline;
        }
        m_lines.push_back(record);
    }
    m_y = baseline + metrics.descent + metrics.gap;

    const std::int32_t height = metrics.Height();
    std::int32_t below = 0;
    std::vector<HangingArea> kept;
    for (auto* areas : {&m_hanging, &m_newHanging}) {
        for (HangingArea area : *areas) {
            below = std::max(below, area.remaining - height);
            if (area.remaining < height) continue;
            area.remaining -= height;
            kept.push_back(area);
        }
    }
    m_hanging = std::move(kept);
    m_newHanging.clear();
    if (last) {
        m_y += below;
        m_rect.bottom = std::max(m_rect.bottom, m_y);
    }
}

std::int32_t TextLayout::Run() {
    BeginLine(0);
    std::int32_t i = 0;
    while (i < m_length) {
        const char c = m_text[i];
        const CKvMarkupPlacement* placement = m_placementAt[i];
        bool forced = false;
        std::int32_t forcedPosition = 0, forcedWidth = 0;
        CKvMarkupMetrics forcedMetrics;
        const auto force = [&](std::int32_t position, std::int32_t width, const CKvMarkupMetrics& metrics) {
            forced = true;
            forcedPosition = position, forcedWidth = width, forcedMetrics = metrics;
        };

        // Style runs.
        if (m_runAt[i] >= 0 && i != m_lineStart) {
            const CKvMarkupStyle& run = m_runs[m_runAt[i]];
            // A run that begins at the paragraph end shows nothing and opens no line of its own.
            if ((run.indent != m_indent || run.alignment != m_alignment) && m_x != 0 && i != m_length - 1) {
                const bool atBreak = m_break.position == i;
                EndLine(i, atBreak ? m_break.width : m_x, atBreak ? m_break.metrics : m_metrics, false);
                BeginLine(i);
                continue;
            }
            m_run = &run;
            m_metrics.Include(MeasureMarkupStyle(run));
        }

        // Break opportunities.
        if (!placement && (IsBlank(c) || c == EMarkupChar::Command)) RememberBreak(i + 1);

        // Commands.
        if (const CKvMarkupCommand* command = m_commandAt[i]) {
            if (c == EMarkupChar::Command) {
                m_segmentStart = true;
                m_previousGlyph = -1;
                m_segmentOffset = i + 1;
            }
            if (!HandleCommand(*command, i)) force(m_break.position, m_break.width, m_break.metrics);
        }

        // The character or object, and its width.
        std::int32_t length = 1;
        std::int32_t width = 0;
        const CKvMarkupMetrics before = m_metrics;
        if (placement && placement->object) {
            if (i > m_lineStart) RememberBreak(i);
            width = MeasureObject(*placement);
        } else if (static_cast<unsigned char>(c) > 0x03 && i != m_length - 1) {
            width = MeasureGlyph(i, length);
        }

        // Text flows round pictures that hang from the lines above.
        if (!forced && width > 0) {
            if (const HangingArea* area = HangingAreaHit(width)) {
                if (area->right >= m_width) {
                    if (m_break.position > m_lineStart) {
                        force(m_break.position, m_break.width, m_break.metrics);
                    } else if (i > m_lineStart) {
                        force(i, m_x, before);
                    } else {
                        force(i + length, m_x + width, m_metrics);
                    }
                } else {
                    const std::int32_t from =
                        m_break.position > m_segmentOffset && m_break.position <= i ? m_break.position : i;
                    std::erase_if(m_continuations, [&](const Continuation& k) { return k.record.start >= from; });
                    m_continuations.push_back({{from, area->right + 1, INT_MAX}, false});
                    m_x = area->right + 1 - m_indent;
                    m_pending = 0;
                    m_previousGlyph = -1;
                    m_segmentStart = true;
                    m_segmentOffset = from;
                    m_break = {};
                    m_metrics = before;
                    i = from;
                    continue;
                }
            }
        }

        // Line end. A word without a break opportunity before it stands alone on its line and overflows it.
        if (!forced && m_x + width > m_width - m_indent && m_break.position > m_lineStart) {
            force(m_break.position, m_break.width, m_break.metrics);
        }
        if (forced) {
            if (forcedPosition <= m_lineStart) {
                forcedPosition = i + length;
                forcedWidth = m_x + width;
            }
            // The next line begins with the following word, whatever the blanks before it.
            while (forcedPosition < m_length && IsBlank(m_text[forcedPosition]) && !m_placementAt[forcedPosition]) {
                ++forcedPosition;
            }
            EndLine(forcedPosition, forcedWidth, forcedMetrics, false);
            BeginLine(forcedPosition);
            i = forcedPosition;
            continue;
        }

        m_x += width;
        if (width > 0 || placement) m_anyOnLine = true;
        if (i != m_length - 1) m_previousBlank = !placement && IsBlank(c);
        i += length;
    }
    // Blanks at the end count no more than blanks before a break.
    const bool trailingBlanks = m_previousBlank && m_break.position > m_lineStart;
    EndLine(m_length, trailingBlanks ? m_break.width : m_x, m_metrics, true);
    return m_y;
}

bool FixesAxis(const CKvCropSpec& position, CKvCropSpec::EValue size, CKvCropSpec::EValue low,
               CKvCropSpec::EValue high) {
    const auto set = [&](CKvCropSpec::EValue v) { return position.Get(v).value != CKvCropSpec::kUnset; };
    return set(size) || (set(low) && set(high));
}

bool IsSet(const CKvCropSpec& position, CKvCropSpec::EValue value) {
    return position.Get(value).value != CKvCropSpec::kUnset;
}

}  // namespace

void CKvMarkupTextBox::Layout(const CKvRect& rect, std::int32_t& y, std::vector<std::int32_t>& tabStops, bool) {
    m_rect = {rect.left, y, rect.left, y};
    m_lines.clear();
    TextLayout layout(m_text, m_runs, m_commands, m_placements, rect, y, tabStops, m_rect, m_lines);
    y = layout.Run();
    m_linksCurrent = false;
}

void CKvMarkupContainer::Layout(const CKvRect& rect, std::int32_t& y, std::vector<std::int32_t>&, bool force) {
    using E = CKvCropSpec::EValue;
    if (!force && rect.Width() == m_lastLayout.Width() &&
        (rect.Height() == m_lastLayout.Height() || !m_heightDependent)) {
        if (rect.left != m_lastLayout.left || rect.top != m_lastLayout.top) {
            Offset(rect.left - m_lastLayout.left, rect.top - m_lastLayout.top);
        }
        return;
    }
    m_lastLayout = rect;
    m_rect = CKvRect::Empty();
    CKvRect box;
    if (!m_position.GetRect(rect.Width(), rect.Height(), box, true)) return;
    box.left += rect.left, box.right += rect.left, box.top += rect.top, box.bottom += rect.top;
    const CKvRect inner{box.left + m_margins.left, box.top + m_margins.top, box.right - m_margins.right,
                        box.bottom - m_margins.bottom};
    y = inner.top;
    m_tabStops.clear();

    for (const auto& child : m_children) {
        if (child->IsContainer()) continue;
        auto& text = static_cast<CKvMarkupTextBox&>(*child);
        if (text.IsEmpty()) continue;
        text.Layout(inner, y, m_tabStops, force);
        const std::int32_t lineHeight = MarkupLineHeight(text.GetRuns().back());
        y += static_cast<std::int32_t>(std::floor(0.6 * (lineHeight + 1) + 0.5));
        const CKvRect& r = text.GetRect();
        GrowMarkupRect(m_rect, {r.left - m_margins.left, r.top - m_margins.top, r.right + m_margins.right,
                                r.bottom + m_margins.bottom});
    }

    const auto place = [&](bool fixes, bool empty, bool givesFar, std::int32_t alignment, std::int32_t farAlignment,
                           std::int32_t boxLow, std::int32_t boxHigh, std::int32_t& low, std::int32_t& high) {
        std::int32_t delta = 0;
        if (fixes) {
            delta = boxLow - low;
            if (!empty) {
                if (alignment == farAlignment) {
                    delta = boxHigh - high;
                } else if (alignment == 2) {
                    delta = boxLow - low + ((boxHigh - boxLow) - (high - low)) / 2;
                }
            }
            low = boxLow;
            high = boxHigh;
        } else if (!empty && givesFar) {
            delta = boxHigh - high;
            low += delta;
            high += delta;
        }
        return delta;
    };
    const bool emptyX = m_rect.left >= m_rect.right;
    const bool emptyY = m_rect.top >= m_rect.bottom;
    const std::int32_t dx =
        place(FixesAxis(m_position, E::Width, E::Left, E::Right), emptyX, IsSet(m_position, E::Right),
              m_horizontalAlignment, 1, box.left, box.right, m_rect.left, m_rect.right);
    const std::int32_t dy =
        place(FixesAxis(m_position, E::Height, E::Top, E::Bottom), emptyY, IsSet(m_position, E::Bottom),
              m_verticalAlignment, 4, box.top, box.bottom, m_rect.top, m_rect.bottom);

    if (m_parent) {
        const auto adjust = [&](bool emptyAxis, bool low, bool size, bool high, std::int32_t& boxLow,
                                std::int32_t& boxHigh, std::int32_t& rectLow, std::int32_t& rectHigh) {
            if (!emptyAxis) {
                if (low || size) boxLow = rectLow;
                if (high || size) boxHigh = rectHigh;
            } else if (low) {
                rectLow = boxLow, rectHigh = boxLow + 1;
            } else if (high) {
                rectLow = boxHigh, rectHigh = boxHigh + 1;
            }
        };
        adjust(m_rect.left >= m_rect.right, IsSet(m_position, E::Left), IsSet(m_position, E::Width),
               IsSet(m_position, E::Right), box.left, box.right, m_rect.left, m_rect.right);
        adjust(m_rect.top >= m_rect.bottom, IsSet(m_position, E::Top), IsSet(m_position, E::Height),
               IsSet(m_position, E::Bottom), box.top, box.bottom, m_rect.top, m_rect.bottom);
    }

    for (const auto& child : m_children) {
        if (!child->IsContainer()) {
            child->Offset(dx, dy);
            continue;
        }
        std::int32_t childY = inner.top;
        child->Layout(box, childY, m_tabStops, force);
        GrowMarkupRect(m_rect, child->GetRect());
    }
}

CKvRect CKvMarkupContainer::LayoutAt(const CKvRect& rect, bool force) {
    if (force || rect.Width() != m_lastLayout.Width() ||
        (rect.Height() != m_lastLayout.Height() && m_heightDependent)) {
        std::int32_t y = rect.top;
        Layout(rect, y, m_tabStops, true);
    }
    CKvRect result = m_rect;
    if (result.left <= result.right && result.top <= result.bottom) {
        const std::int32_t dx = rect.left - m_lastLayout.left, dy = rect.top - m_lastLayout.top;
        result.left += dx, result.right += dx, result.top += dy, result.bottom += dy;
    }
    return result;
}
