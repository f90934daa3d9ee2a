#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/String.h"
#include "markup/MarkupBox.h"
#include "markup/MarkupElement.h"
#include "markup/MarkupObject.h"
#include "markup/MarkupStyle.h"

class CKvRasterImage;

/// A page of the toolkit's markup (help pages, error reports, option pages, generated panels): its style sheet,
/// the stack of open styles, the objects placed in it, and the tree of boxes that `AppendMarkup` fills and
/// `Draw` lays out and paints. Subclasses turn tags into objects, run script blocks and decide conditions through
/// the hooks. Not a window: views and dialogs own or derive from it. Main thread only.
class CKvMarkupDocument {
public:
    /// With a base style (which may lack a font), the sheet starts with it in place of "p".
    explicit CKvMarkupDocument(const CKvMarkupStyle* baseStyle = nullptr);
    virtual ~CKvMarkupDocument();
    CKvMarkupDocument(const CKvMarkupDocument&) = delete;
    CKvMarkupDocument& operator=(const CKvMarkupDocument&) = delete;

    // Hooks.
    /// Offered every opening tag that the parser does not know and every closing tag but TEXTBOX and IF. True
    /// when handled; an object written to `object` (added to the objects first) is placed in the text here.
    virtual bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object);
    /// The text of a script block. The result is not used.
    virtual bool RunScript(const CKvMarkupElement& element, const CKvString& script);
    /// Decides an IF tag.
    virtual bool EvaluateCondition(const CKvMarkupElement& element);
    /// After every completed `AppendMarkup` and every `Clear`.
    virtual void Relayout() {}

    /// Reads markup and adds it at the end, continuing what the previous call left open. False when a tag has no
    /// name: parsing stops there and what was read stays.
    bool AppendMarkup(const CKvString& text);
    /// Empties the page: boxes, objects, open styles, the root's margins, fill and shapes. The root's alignments
    /// and the style sheet stay.
    void Clear();
    /// Lays the root out in `area` when needed and paints it into `image` within `clip` (the area when null) and
    /// the image. The painted boxes are united into `dirty` when given. With `centre`, a root narrower than the
    /// area is centred in it.
    void Draw(CKvRasterImage& image, const CKvRect& area, const CKvRect* clip, CKvRect* dirty, bool relayout,
              bool centre);

    /// Appends a named style; the last of a name wins.
    void AddStyle(const CKvMarkupStyle& style) { m_styleSheet.push_back(style); }
    /// Takes over an object placed by a hook and returns it.
    CKvMarkupObject* AddObject(std::unique_ptr<CKvMarkupObject> object);

    [[nodiscard]] const std::vector<CKvMarkupStyle>& GetStyleSheet() const { return m_styleSheet; }
    [[nodiscard]] const std::vector<CKvMarkupStyle>& GetStyleStack() const { return m_styleStack; }
    [[nodiscard]] const std::vector<std::unique_ptr<CKvMarkupObject>>& GetObjects() const { return m_objects; }
    [[nodiscard]] CKvMarkupContainer& GetRoot() const { return *m_root; }
    [[nodiscard]] CKvMarkupContainer* GetCurrentContainer() const { return m_currentContainer; }
    [[nodiscard]] bool NeedsRelayout() const { return m_relayout; }

private:
    // The parser's steps (MarkupParser.cpp).
    [[nodiscard]] CKvMarkupTextBox& CurrentTextBox();
    void HandleClosingTag(const CKvMarkupElement& element);
    /// `next` is where parsing goes on after the tag; conditions and script blocks move it, and a kept IF with an
    /// ELSE cuts the text.
    void HandleOpeningTag(const CKvMarkupElement& element, const CKvString& parameter, CKvString& text,
                          std::int32_t& next);
    void HandleCondition(const CKvMarkupElement& element, CKvString& text, std::int32_t& next);
    void HandleStyleTag(const CKvMarkupElement& element);
    void HandleTextBoxTag(const CKvMarkupElement& element);
    void HandleImage(const CKvMarkupElement& element);
    void HandleShape(const CKvString& parameter, EMarkupShape kind);
    void Place(const CKvMarkupElement& element, CKvMarkupObject* object);
    [[nodiscard]] const CKvMarkupStyle* FindStyle(const CKvString& name) const;

    std::vector<CKvMarkupStyle> m_styleSheet;                 // the first entry is the base style
    std::vector<std::unique_ptr<CKvMarkupObject>> m_objects;  // oldest first
    std::vector<CKvMarkupStyle> m_styleStack;  // the bottom entry, a copy of the base style, always stays
    std::unique_ptr<CKvMarkupContainer> m_root;
    CKvMarkupContainer* m_currentContainer;
    bool m_relayout = false;
};

/// Reads the margins of a BORDER tag or a TEXTBOX's "border" into left, top, right, bottom.
void ReadMarkupMargins(const CKvString& numbers, std::int32_t (&margins)[4]);
