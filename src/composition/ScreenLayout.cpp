#include "composition/ScreenLayout.h"

#include <algorithm>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"

void CKvScreenLayout::SetAuto(bool on) {
    m_auto = on;
    if (on) Arrange();
}

void CKvScreenLayout::SetHCells(std::int32_t columns) {
    m_hcells = std::clamp(columns, 1, 3);
    m_auto = false;
}

void CKvScreenLayout::SetVCells(std::int32_t rows) {
    m_vcells = std::clamp(rows, 1, 3);
    m_auto = false;
}

std::int32_t CKvScreenLayout::GetCellPlayhead(std::int32_t cell) const {
    return cell >= 0 && cell < kCellCount ? m_cells[static_cast<std::size_t>(cell)] : kEmpty;
}

void CKvScreenLayout::SetCellPlayhead(std::int32_t cell, std::int32_t playhead) {
    if (cell < 0 || cell >= kCellCount) return;
    const std::int32_t known = m_playheadCount + (m_still ? 1 : 0);
    m_cells[static_cast<std::size_t>(cell)] = playhead >= 0 && playhead < known ? playhead : kEmpty;
    m_auto = false;
}

void CKvScreenLayout::RemovePlayheads(const std::vector<std::int32_t>& removed) {
    if (m_auto) return;
    const std::int32_t cells = std::min(m_hcells * m_vcells, kCellCount);
    // The last first: an index that has gone renumbers only the later ones, so the earlier indices still hold.
    std::vector<std::int32_t> descending = removed;
    std::sort(descending.rbegin(), descending.rend());
    for (const std::int32_t index : descending) {
        for (std::int32_t cell = 0; cell < cells; ++cell) {
            const std::int32_t shown = GetCellPlayhead(cell);
            if (shown != kEmpty && shown >= index) SetCellPlayhead(cell, shown - 1);
        }
    }
}

std::int32_t CKvScreenLayout::FindCell(std::int32_t playhead) const {
    if (playhead < 0) return -1;
    for (std::int32_t cell = 0; cell < GetShownCellCount(); ++cell)
        if (m_cells[static_cast<std::size_t>(cell)] == playhead) return cell;
    return -1;
}

void CKvScreenLayout::SwapCells() {
    std::swap(m_cells[0], m_cells[1]);
}

void CKvScreenLayout::SetPlayheadCount(std::int32_t count, bool still) {
    m_playheadCount = std::max(count, 0);
    m_still = still;
    if (m_auto) {
        Arrange();
        return;
    }
    const std::int32_t known = m_playheadCount + (m_still ? 1 : 0);
    for (auto& cell : m_cells)
        if (cell >= known) cell = kEmpty;
    // Empty shown cells take the numbers that no shown cell shows, lowest first.
    std::int32_t next = 0;
    for (std::int32_t cell = 0; cell < GetShownCellCount(); ++cell) {
        auto& value = m_cells[static_cast<std::size_t>(cell)];
        if (value != kEmpty) continue;
        while (next < known && FindCell(next) >= 0) ++next;
        if (next >= known) break;
        value = next++;
    }
}

void CKvScreenLayout::Arrange() {
    // As many cells as pictures, in the smallest grid that holds them, wider than high unless vertical.
    const std::int32_t pictures = std::min(m_playheadCount + (m_still ? 1 : 0), kCellCount);
    const std::int32_t cells = std::max(pictures, 1);
    std::int32_t across = cells <= 1 ? 1 : cells <= 4 ? 2 : 3;
    std::int32_t down = cells == 2 ? 1 : (cells + across - 1) / across;
    if (m_vertical) std::swap(across, down);
    m_hcells = across;
    m_vcells = down;
    for (std::int32_t cell = 0; cell < kCellCount; ++cell)
        m_cells[static_cast<std::size_t>(cell)] = cell < pictures ? cell : kEmpty;
}

void CKvScreenLayout::SetVertical(bool vertical) {
    if (vertical == m_vertical) return;
    m_vertical = vertical;
    if (m_auto) {
        Arrange();
        return;
    }
    std::array<std::int32_t, kCellCount> transposed = m_cells;
    for (std::int32_t row = 0; row < m_vcells; ++row)
        for (std::int32_t column = 0; column < m_hcells; ++column)
            transposed[static_cast<std::size_t>(column * m_vcells + row)] =
                m_cells[static_cast<std::size_t>(row * m_hcells + column)];
    m_cells = transposed;
    std::swap(m_hcells, m_vcells);
}

void CKvScreenLayout::SetMatchChannels(bool on) {
    m_matchChannels = on;
    if (on) m_dynamicZoom = 0;
}

void CKvScreenLayout::SetDynamicZoom(std::int32_t mode) {
    m_dynamicZoom = std::clamp(mode, 0, 2);
    if (m_dynamicZoom != 0) m_matchChannels = false;
}

void CKvScreenLayout::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvString blanks(std::string(indent, ' '));
    out += blanks + "<screenlayout>\n";
    out += XMLElementLine(indent + 2, CKvString("auto"), m_auto);
    out += XMLElementLine(indent + 2, CKvString("hcells"), m_hcells);
    out += XMLElementLine(indent + 2, CKvString("vcells"), m_vcells);
    out += XMLElementLine(indent + 2, CKvString("vertical"), m_vertical);
    out += XMLElementLine(indent + 2, CKvString("split"), static_cast<std::int32_t>(m_split));
    out += XMLElementLine(indent + 2, CKvString("matchchannels"), m_matchChannels);
    out += XMLElementLine(indent + 2, CKvString("dynamiczoom"), m_dynamicZoom);
    CKvString cells;
    for (std::int32_t cell = 0; cell < kCellCount; ++cell) {
        if (cell > 0) cells += CKvString(",");
        cells += CKvString::FromInt(m_cells[static_cast<std::size_t>(cell)] + 1);
    }
    out += XMLElementLine(indent + 2, CKvString("playheads"), cells);
    out += blanks + "</screenlayout>\n";
}

namespace {

bool ReadCells(const CKvString& text, std::array<std::int32_t, CKvScreenLayout::kCellCount>& cells) {
    CKvString rest = text;
    CKvString token;
    std::size_t index = 0;
    while (rest.NextToken(CKvString(", "), token)) {
        std::int32_t number = 0;
        if (index >= cells.size() || !token.ToInt(number, 0, CKvScreenLayout::kCellCount)) return false;
        cells[index++] = number - 1;  // 0, an empty cell, becomes -1
    }
    return true;
}

}  // namespace

std::unique_ptr<CKvScreenLayout> CKvScreenLayout::ReadXml(CKvXMLReader& reader) {
    auto layout = std::make_unique<CKvScreenLayout>();
    bool valid = true;
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString tag = reader.GetTagName();
        const CKvString value = reader.Text();
        bool flag = false;
        std::int32_t number = 0;
        if (tag.EqualsNoCase("auto") && value.ToBool(flag)) {
            layout->m_auto = flag;
        } else if (tag.EqualsNoCase("hcells") && value.ToInt(number, 1, 3)) {
            layout->m_hcells = number;
        } else if (tag.EqualsNoCase("vcells") && value.ToInt(number, 1, 3)) {
            layout->m_vcells = number;
        } else if (tag.EqualsNoCase("vertical") && value.ToBool(flag)) {
            layout->m_vertical = flag;
        } else if (tag.EqualsNoCase("split") && value.ToInt(number, 0, 2)) {
            layout->m_split = static_cast<ESplit>(number);
        } else if (tag.EqualsNoCase("matchchannels") && value.ToBool(flag)) {
            layout->m_matchChannels = flag;
        } else if (tag.EqualsNoCase("dynamiczoom") && value.ToInt(number, 0, 2)) {
            layout->m_dynamicZoom = number;
        } else if (tag.EqualsNoCase("playheads")) {
            valid = ReadCells(value, layout->m_cells) && valid;
        } else if (tag.EqualsNoCase("auto") || tag.EqualsNoCase("hcells") || tag.EqualsNoCase("vcells") ||
                   tag.EqualsNoCase("vertical") || tag.EqualsNoCase("split") || tag.EqualsNoCase("matchchannels") ||
                   tag.EqualsNoCase("dynamiczoom")) {
            valid = false;
        }
        // Consumes the child's end tag, or an unknown child with its content.
        if (!reader.SkipElement()) return nullptr;
    }
    if (reader.IsAtEnd()) return nullptr;
    if (!valid) return nullptr;
    // The stored numbers hold until the player tells the layout how many playheads there are.
    layout->m_playheadCount = kCellCount;
    return layout;
}
