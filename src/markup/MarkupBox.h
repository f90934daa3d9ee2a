#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"
#include "imaging/CropSpec.h"
#include "markup/MarkupStyle.h"

class CKvMarkupContainer;
class CKvMarkupObject;
class CKvRasterImage;

/// Characters with a meaning of their own inside a text box's text.
namespace EMarkupChar {
inline constexpr char ParagraphEnd = 0x01;
/// A tab-stop command (SETTAB, RESETTABS); takes no room.
inline constexpr char TabStopCommand = 0x02;
/// A break, tab or position command (BR, TAB, X, Y).
inline constexpr char Command = 0x03;
/// A blank that never breaks a line.
inline constexpr char NonBreakingBlank = 0x04;
}  // namespace EMarkupChar

/// Where a line, or a stretch of one after a tab or a jump, begins: a text offset and a pen position whose y is
/// the baseline, in document coordinates.
struct CKvMarkupLine {
    std::int32_t start = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CKvMarkupLine&, const CKvMarkupLine&) = default;
};

enum class EMarkupCommand : std::int32_t { Break = 0, Tab = 1, X = 2, Y = 3, SetTab = 4, ResetTabs = 5 };

/// A command of the text at its marker character.
struct CKvMarkupCommand {
    /// Of X and Y: the value is a percentage.
    static constexpr std::int32_t kPercent = 0x1;
    /// Of SETTAB: a value was given; the value is a percentage.
    static constexpr std::int32_t kTabHasValue = 0x1;
    static constexpr std::int32_t kTabPercent = 0x2;

    std::int32_t offset = 0;
    EMarkupCommand kind = EMarkupCommand::Break;
    std::int32_t value = 0;
    std::int32_t flags = 0;
};

enum class EMarkupShape : std::int32_t { Line = 0, Rect = 1, FilledRect = 2 };

/// A line or rectangle drawn in a container, its points relative to the container's top-left corner; a point
/// marked as a percentage is that share of the container's width (x) or height (y).
struct CKvMarkupShape {
    EMarkupShape kind = EMarkupShape::Line;
    std::uint32_t colour = 0;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool x1Percent = false, y1Percent = false, x2Percent = false, y2Percent = false;
};

/// An object in the text, at the blank that stands for it.
struct CKvMarkupPlacement {
    std::int32_t offset = 0;
    CKvMarkupObject* object = nullptr;   // owned by the document's object list
    std::int32_t border = 4;             // pixels of room on each side
    std::int32_t verticalAlignment = 4;  // 3 top (the object hangs), 2 centred, 4 on the baseline
    std::int32_t elevation = 0;          // pixels the object is raised by
};

/// Linked text on screen: one run on one line, or one linked object.
struct CKvMarkupLink {
    CKvString target;
    CKvRect area;  // in the coordinates of the image painted into
};

/// The node of a document's tree of boxes. A box knows its parent (null for the root) and the rectangle that the
/// last layout gave it.
class CKvMarkupBox {
public:
    explicit CKvMarkupBox(CKvMarkupContainer* parent) : m_parent(parent) {}
    virtual ~CKvMarkupBox() = default;
    CKvMarkupBox(const CKvMarkupBox&) = delete;
    CKvMarkupBox& operator=(const CKvMarkupBox&) = delete;

    [[nodiscard]] virtual bool IsContainer() const = 0;
    /// Lays the box out in `rect` from `y` (advanced past the box). A text box uses `tabStops` (its container's);
    /// a container uses its own.
    virtual void Layout(const CKvRect& rect, std::int32_t& y, std::vector<std::int32_t>& tabStops, bool force) = 0;
    /// Moves a laid-out box.
    virtual void Offset(std::int32_t dx, std::int32_t dy) = 0;
    /// The first link whose area holds the point (right and bottom edges excluded); null when none.
    [[nodiscard]] virtual const CKvMarkupLink* HitTest(const CKvPoint& point) const = 0;

    [[nodiscard]] CKvMarkupContainer* GetParent() const { return m_parent; }
    [[nodiscard]] const CKvRect& GetRect() const { return m_rect; }

protected:
    CKvMarkupContainer* m_parent;
    CKvRect m_rect;  // empty until laid out
};

/// A run of text with its style runs, commands and objects, broken into lines by the layout.
class CKvMarkupTextBox final : public CKvMarkupBox {
public:
    /// The first run is a copy of `style`, starting at 0.
    CKvMarkupTextBox(CKvMarkupContainer* parent, const CKvMarkupStyle& style);

    [[nodiscard]] bool IsContainer() const override { return false; }
    void Layout(const CKvRect& rect, std::int32_t& y, std::vector<std::int32_t>& tabStops, bool force) override;
    void Offset(std::int32_t dx, std::int32_t dy) override;
    [[nodiscard]] const CKvMarkupLink* HitTest(const CKvPoint& point) const override;
    /// Paints the laid-out text; collects the link areas when the layout changed since they were last collected.
    /// What it may have changed is united into `painted`.
    void Paint(CKvRasterImage& image, const CKvRect& clip, CKvRect& painted);

    /// Empty, or only tab-stop markers.
    [[nodiscard]] bool IsEmpty() const;
    void AppendText(const char* text, std::int32_t length);
    void AppendChar(char c) { AppendText(&c, 1); }
    void RemoveLastChar();
    /// Merges into the newest run when no text follows it, else starts a new run at the end of the text.
    void ApplyStyle(const CKvMarkupStyle& style);
    /// At the end of the text, with its marker character.
    void AddCommand(EMarkupCommand kind, std::int32_t value, std::int32_t flags);
    /// At the end of the text, with the blank that stands for the object.
    void AddPlacement(CKvMarkupObject* object, std::int32_t border, std::int32_t verticalAlignment,
                      std::int32_t elevation);

    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] const std::vector<CKvMarkupStyle>& GetRuns() const { return m_runs; }
    [[nodiscard]] const std::vector<CKvMarkupLine>& GetLines() const { return m_lines; }
    [[nodiscard]] const std::vector<CKvMarkupCommand>& GetCommands() const { return m_commands; }
    [[nodiscard]] const std::vector<CKvMarkupPlacement>& GetPlacements() const { return m_placements; }
    [[nodiscard]] const std::vector<CKvMarkupLink>& GetLinks() const { return m_links; }
    [[nodiscard]] bool AreLinksCurrent() const { return m_linksCurrent; }

private:
    CKvString m_text;
    std::vector<CKvMarkupStyle> m_runs;
    std::vector<CKvMarkupLine> m_lines;
    std::vector<CKvMarkupCommand> m_commands;
    std::vector<CKvMarkupLink> m_links;  // in the order they were found
    std::vector<CKvMarkupPlacement> m_placements;
    bool m_linksCurrent = false;
};

/// A box of boxes: the document's root, or a positioned TEXTBOX. It lays its text boxes out one below the other
/// and its containers where their positions put them, and may be filled, outlined and drawn on.
class CKvMarkupContainer final : public CKvMarkupBox {
public:
    /// The input of a layout that never happened, so that the first one always runs.
    static constexpr CKvRect kNoLayout{INT_MAX, INT_MAX, 0x7FFFFFFE, 0x7FFFFFFE};

    explicit CKvMarkupContainer(CKvMarkupContainer* parent);
    ~CKvMarkupContainer() override;

    [[nodiscard]] bool IsContainer() const override { return true; }
    void Layout(const CKvRect& rect, std::int32_t& y, std::vector<std::int32_t>& tabStops, bool force) override;
    void Offset(std::int32_t dx, std::int32_t dy) override;
    [[nodiscard]] const CKvMarkupLink* HitTest(const CKvPoint& point) const override;
    /// Lays out in `rect` only when forced or when the size that matters changed; the rectangle that the layout
    /// gives at `rect`'s origin.
    [[nodiscard]] CKvRect LayoutAt(const CKvRect& rect, bool force);
    /// Paints the container and what it holds; `area` is the root's area, `clip` already within the image. What it
    /// may have changed is united into `painted`.
    void Paint(CKvRasterImage& image, const CKvRect& area, const CKvRect& clip, CKvRect& painted);

    /// Empties the box of its content and layout; alignments and position stay.
    void Reset();
    /// Appends a child; the container owns it.
    CKvMarkupTextBox* AddTextBox(const CKvMarkupStyle& style);
    CKvMarkupContainer* AddContainer();

    [[nodiscard]] const std::vector<std::unique_ptr<CKvMarkupBox>>& GetChildren() const { return m_children; }
    [[nodiscard]] const std::vector<std::int32_t>& GetTabStops() const { return m_tabStops; }
    [[nodiscard]] CKvCropSpec& Position() { return m_position; }
    [[nodiscard]] const CKvCropSpec& Position() const { return m_position; }
    [[nodiscard]] std::int32_t GetHorizontalAlignment() const { return m_horizontalAlignment; }
    void SetHorizontalAlignment(std::int32_t alignment) { m_horizontalAlignment = alignment; }
    [[nodiscard]] std::int32_t GetVerticalAlignment() const { return m_verticalAlignment; }
    void SetVerticalAlignment(std::int32_t alignment) { m_verticalAlignment = alignment; }
    [[nodiscard]] CKvMarkupTextBox* GetCurrentTextBox() const { return m_currentTextBox; }
    void SetCurrentTextBox(CKvMarkupTextBox* box) { m_currentTextBox = box; }
    /// Left, top, right, bottom insets of the content.
    void SetMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    [[nodiscard]] const CKvRect& GetMargins() const { return m_margins; }
    [[nodiscard]] const CKvRect& GetLastLayoutRect() const { return m_lastLayout; }
    [[nodiscard]] bool IsHeightDependent() const { return m_heightDependent; }
    void SetHeightDependent(bool dependent) { m_heightDependent = dependent; }
    [[nodiscard]] std::uint32_t GetFill() const { return m_fill; }
    void SetFill(std::uint32_t colour) { m_fill = colour; }
    [[nodiscard]] std::uint32_t GetStroke() const { return m_stroke; }
    void SetStroke(std::uint32_t colour) { m_stroke = colour; }
    void AddShape(const CKvMarkupShape& shape, bool over) { (over ? m_shapesOver : m_shapesUnder).push_back(shape); }
    [[nodiscard]] const std::vector<CKvMarkupShape>& GetShapes(bool over) const {
        return over ? m_shapesOver : m_shapesUnder;
    }

private:
    std::vector<std::unique_ptr<CKvMarkupBox>> m_children;  // in order of creation
    std::vector<std::int32_t> m_tabStops;                   // ascending, no duplicates
    CKvCropSpec m_position;
    std::int32_t m_horizontalAlignment = 0;  // 0 left, 1 right, 2 centred
    std::int32_t m_verticalAlignment = 3;    // 3 top, 2 centred, 4 bottom
    CKvMarkupTextBox* m_currentTextBox = nullptr;
    CKvRect m_margins;  // insets as left, top, right, bottom
    CKvRect m_lastLayout = kNoLayout;
    bool m_heightDependent;
    std::uint32_t m_fill = 0;
    std::uint32_t m_stroke = 0;
    std::vector<CKvMarkupShape> m_shapesOver;
    std::vector<CKvMarkupShape> m_shapesUnder;
};

/// Grows `rect` to the bounding box of both; `CKvRect::Empty()` is the neutral start. Unlike `CKvRect::Unite` it
/// keeps zero-width extents, which text boxes start from.
void GrowMarkupRect(CKvRect& rect, const CKvRect& other);
