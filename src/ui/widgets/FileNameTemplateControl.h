#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/Window.h"
#include "ui/menus/HistoryList.h"

class CKvButton;
class CKvEditBox;
class CKvMetadataTokenSelector;
class CKvPopupMenu;
class IKvSettings;

/// One piece of a file-name template: literal text, or a metadata token's name without its braces.
struct CKvTemplateSegment {
    enum class EKind : std::int32_t { Literal = 0, Token = 1 };
    CKvString text;
    EKind kind = EKind::Literal;
    CKvRect rect;  // control coordinates; 21 high
};

/// The segments of a template: pieces split at "}" (a run counts as one), each its literal text up to the first
/// "{" and a token name after it; a piece without "{" is the last. Literals and tokens alternate, and the first
/// and last segments are literals (maybe empty). "A{Src.ReelID}_" gives A, Src.ReelID, _.
[[nodiscard]] std::vector<CKvTemplateSegment> ParseFileNameTemplate(const CKvString& text);
/// The literals, and each token that has a name in braces.
[[nodiscard]] CKvString JoinFileNameTemplate(const std::vector<CKvTemplateSegment>& segments);

class CKvMetadata;

/// What a preview of a render's file name needs of the output: how it numbers frames and its extension.
struct SKvFileNamePreviewOutput {
    bool sequence = true;
    std::int32_t framePadding = 4;
    CKvString extension;  // the profile's, with its dot; empty for none
};

/// The name that the frame with this metadata gets from the template, as the output names it, in parentheses:
/// tokens expanded (a value's ':' becomes '-' and it cannot name a folder), and for a sequence the frame number
/// where a '#' run or one printf directive asks for it, else appended with the padding unless a per-frame token
/// names the frame. The extension is added unless the name ends in it. Empty for an empty template.
[[nodiscard]] CKvString FormatFileNamePreview(const CKvString& nameTemplate, const CKvMetadata& metadata,
                                              double frameRate, std::int32_t frameNumber,
                                              const SKvFileNamePreviewOutput& output);

/// Edits a render output's file-name template as a row of segments: literal text in white and tokens in orange,
/// each turning into an editor when the pointer comes over it (an edit box for text, the token selector for a
/// token). "M" inserts a token at the text cursor; the bin button beside a token removes it. The arrow at the left
/// lists the earlier templates (the last ten, kept in the settings as "OutputFileName.History0"… with
/// "OutputFileName.HistorySelectedItem"). Text typed with braces becomes tokens. Every change of the template is
/// posted to the listener as a `CKvMessageEvent` whose data is the control and whose name is the new template.
/// Main thread only.
class CKvFileNameTemplateControl final : public CKvWindow {
public:
    static constexpr std::int32_t kHistoryCapacity = 10;
    static constexpr std::int32_t kHeight = 21;

    /// `settings` (may be null: the history lives as long as the control) and `listener` are not owned; the
    /// recent tokens are kept in `recents` (may be null).
    CKvFileNameTemplateControl(CKvWindowContainer* parent, const CKvRect& rect, std::int32_t minimumSegmentWidth,
                               IKvSettings* settings, IKvSettings* recents, CKvEventTarget* listener);
    /// Saves the history.
    ~CKvFileNameTemplateControl() override;

    /// Offers the tokens: the common ones first, then every name of the table under its dotted category (an
    /// empty name is a separator).
    void FillTokenMenu(const std::vector<CKvString>& tokens);
    [[nodiscard]] const CKvString& GetTemplate() const { return m_template; }
    /// Replaces the segments by the parsed text; an empty text is ignored.
    void SetTemplate(const CKvString& text);
    void SaveHistory();
    /// The grey name shown right of the segments (the preview of the viewer's frame); empty for none.
    void SetPreview(const CKvString& text);
    /// The preview as the last paint showed it: one too long for its room gives up its start, so that the frame
    /// number and the extension still show.
    [[nodiscard]] const CKvString& GetShownPreview() const { return m_shownPreview; }

    [[nodiscard]] const std::vector<CKvTemplateSegment>& GetSegments() const { return m_segments; }
    [[nodiscard]] const CKvHistoryList& GetHistory() const { return m_history; }
    [[nodiscard]] CKvEditBox& GetLiteralEditor() const { return *m_editor; }
    [[nodiscard]] CKvMetadataTokenSelector& GetTokenSelector() const { return *m_selector; }
    [[nodiscard]] CKvButton& GetAddTokenButton() const { return *m_add; }
    [[nodiscard]] CKvButton& GetDeleteTokenButton() const { return *m_delete; }
    [[nodiscard]] CKvPopupMenu& GetHistoryMenu() const { return *m_historyMenu; }
    [[nodiscard]] std::int32_t GetCurrentSegment() const { return m_current; }

    /// Opens the editor of a segment (the literal editor or the token selector) after leaving the current one.
    void EditSegment(std::int32_t index);
    /// What "M" does: a new empty token after the current literal (at the literal editor's cursor).
    void InsertToken();
    /// Removes the current token, joining the literals on its sides.
    void DeleteTokenSegment();
    /// Ends the editing of the current segment and takes its text into the template.
    void CommitCurrentSegment();
    /// Shows the history's entries, newest first.
    void OpenHistoryMenu();

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    void LoadHistory();
    void OfferEditorIfAlone();
    void Relayout();
    void RebuildTemplate();
    void EditTextSegment();
    void EditTokenSegment();
    void EndTextEdit();
    void CommitTokenSegment();
    void LeaveCurrentSegment();
    void OnPointerLeft();
    void ChooseHistoryRow(std::int32_t row, const CKvString& text);
    [[nodiscard]] bool IsEditing() const;
    [[nodiscard]] bool EditorHasFocus() const;
    [[nodiscard]] std::int32_t SegmentAt(const CKvPoint& point) const;
    [[nodiscard]] std::int32_t TextWidth(const CKvString& text) const;
    [[nodiscard]] std::int32_t SegmentsLeft() const { return 27; }

    IKvSettings* m_settings;
    CKvEventTarget* m_listener;
    const std::int32_t m_minimumWidth;
    std::vector<CKvTemplateSegment> m_segments;
    std::int32_t m_current = 0;
    CKvString m_template;
    CKvString m_preview;
    CKvString m_shownPreview;
    CKvHistoryList m_history;
    std::vector<CKvString> m_historyRows;  // the history menu's texts, by row

    std::unique_ptr<CKvButton> m_historyButton;
    std::unique_ptr<CKvEditBox> m_editor;
    std::unique_ptr<CKvButton> m_add;
    std::unique_ptr<CKvButton> m_delete;
    std::unique_ptr<CKvMetadataTokenSelector> m_selector;
    std::unique_ptr<CKvPopupMenu> m_historyMenu;
};
