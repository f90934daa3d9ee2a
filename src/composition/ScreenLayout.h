#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvXMLReader;

/// How the viewer arranges playheads: up to three columns and three rows of cells, each showing one playhead of
/// the composition by its number (its index in the composition's playhead list) or nothing (-1). In automatic
/// mode the layout arranges itself whenever the number of playheads changes. The player owns its layouts and
/// writes them into the composition file's "general" section.
class CKvScreenLayout {
public:
    static constexpr std::int32_t kCellCount = 9;
    static constexpr std::int32_t kEmpty = -1;

    /// How a two-cell layout shows its pictures. The numbers are stored in files.
    enum class ESplit : std::int32_t { None = 0, Wipe = 1, Blend = 2 };

    /// One cell, automatic mode on, every cell empty.
    CKvScreenLayout() = default;

    [[nodiscard]] bool IsAuto() const { return m_auto; }
    /// Turning automatic mode on arranges the cells at once.
    void SetAuto(bool on);
    [[nodiscard]] std::int32_t GetHCells() const { return m_hcells; }
    [[nodiscard]] std::int32_t GetVCells() const { return m_vcells; }
    /// Clamped to 1..3; leaves automatic mode.
    void SetHCells(std::int32_t columns);
    void SetVCells(std::int32_t rows);
    /// The cells shown: columns times rows.
    [[nodiscard]] std::int32_t GetShownCellCount() const { return m_hcells * m_vcells; }

    /// -1 for an empty cell or one out of range.
    [[nodiscard]] std::int32_t GetCellPlayhead(std::int32_t cell) const;
    /// Cell 0..8; a playhead at or beyond the known count (playheads plus a still image) makes the cell empty.
    /// Leaves automatic mode.
    void SetCellPlayhead(std::int32_t cell, std::int32_t playhead);
    /// The cells after the playheads at `removed` (their indices before any left) left the list, outside automatic
    /// mode: for each, from the last, every cell that shows it or a later one steps down by one, so that the
    /// playheads that stay keep their cells and a removed one's cell shows the playhead before it (empty for 0).
    void RemovePlayheads(const std::vector<std::int32_t>& removed);
    /// The first shown cell (0..8) that shows the playhead, or -1.
    [[nodiscard]] std::int32_t FindCell(std::int32_t playhead) const;
    /// Exchanges the first two cells.
    void SwapCells();

    /// Tells the layout how many playheads there are and whether a still image takes a further number. Cells
    /// showing a number beyond the count become empty, and empty shown cells take the numbers not shown yet;
    /// in automatic mode the layout is arranged again.
    void SetPlayheadCount(std::int32_t count, bool still);
    [[nodiscard]] std::int32_t GetPlayheadCount() const { return m_playheadCount; }
    [[nodiscard]] bool HasStill() const { return m_still; }

    /// The playhead number of the master (current) playhead; the player keeps it.
    [[nodiscard]] std::int32_t GetMasterPlayhead() const { return m_master; }
    void SetMasterPlayhead(std::int32_t playhead) { m_master = playhead; }

    [[nodiscard]] bool IsVertical() const { return m_vertical; }
    /// Prefers cells one above the other: transposes the cell table, or arranges again in automatic mode.
    void SetVertical(bool vertical);
    [[nodiscard]] ESplit GetSplit() const { return m_split; }
    void SetSplit(ESplit split) { m_split = split; }
    [[nodiscard]] bool GetMatchChannels() const { return m_matchChannels; }
    /// Switching it on switches dynamic zoom off.
    void SetMatchChannels(bool on);
    /// 0 off, 1 keep width, 2 keep height.
    [[nodiscard]] std::int32_t GetDynamicZoom() const { return m_dynamicZoom; }
    /// A mode other than 0 switches match channels off.
    void SetDynamicZoom(std::int32_t mode);

    /// Appends the "screenlayout" element at `indent`: "auto", "hcells", "vcells", "vertical", "split",
    /// "matchchannels", "dynamiczoom" and "playheads" (one number per cell from 1, 0 for an empty cell).
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Writes as `WriteXml`, with every cell's playhead number passed through `renumber` (which answers -1 for
    /// a number it drops).
    template <class Renumber>
    void WriteXml(CKvString& out, std::uint32_t indent, Renumber renumber) const {
        CKvScreenLayout copy = *this;
        for (auto& cell : copy.m_cells)
            if (cell != kEmpty) cell = renumber(cell);
        copy.WriteXml(out, indent);
    }
    /// Reads a "screenlayout" element whose start tag was just read, up to its end tag. Null when a value does
    /// not read; unknown children are passed over.
    [[nodiscard]] static std::unique_ptr<CKvScreenLayout> ReadXml(CKvXMLReader& reader);

private:
    void Arrange();

    bool m_auto = true;
    std::int32_t m_hcells = 1;
    std::int32_t m_vcells = 1;
    std::array<std::int32_t, kCellCount> m_cells{kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
                                                 kEmpty, kEmpty, kEmpty, kEmpty};
    std::int32_t m_playheadCount = 0;
    bool m_still = false;
    std::int32_t m_master = 0;
    bool m_vertical = false;
    ESplit m_split = ESplit::None;
    bool m_matchChannels = false;
    std::int32_t m_dynamicZoom = 0;
};
