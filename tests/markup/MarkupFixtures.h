#pragma once

#include <string>

#include "markup/MarkupDocument.h"

class CKvFont;

/// The bundle of the markup tests: the three DejaVu fonts under the names the UI asks for, and "Dot", an opaque
/// 6 × 5 picture. Loaded once, before anything reads the UI preferences.
void LoadMarkupTestBundle();

/// The fonts of the test bundle.
CKvFont& RegularFont();
CKvFont& BoldFont();

/// An object of a fixed size that draws nothing, as a page's hooks would place for a tag.
class FixedObject final : public CKvMarkupObject {
public:
    FixedObject(const char* name, std::int32_t width, std::int32_t height)
        : m_name(name), m_width(width), m_height(height) {}
    CKvString GetName() const override { return m_name; }
    bool StretchesToWidth() const override { return false; }
    void SetWidth(std::int32_t) override {}
    std::int32_t GetWidth() const override { return m_width; }
    std::int32_t GetHeight() const override { return m_height; }
    void Draw(CKvRasterImage&, const CKvPoint&, const CKvRect&) override {}

private:
    CKvString m_name;
    std::int32_t m_width, m_height;
};

/// The box tree as text: a text box as [text runs commands placements], a container as {children}. In the text,
/// the paragraph end is '|', tab-stop markers '^', command markers '#' and the non-breaking blank '~'. A run is
/// name@start(link); a command !kind=value/flags; a placement *name@offset.
std::string Describe(const CKvMarkupContainer& container);
