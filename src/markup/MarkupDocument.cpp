#include "markup/MarkupDocument.h"

#include "raster/UIPreferences.h"
#include "raster/UIResources.h"

namespace {

using namespace EMarkupStyleFlag;

CKvMarkupStyle Named(const char* name, std::uint32_t flags) {
    return CKvMarkupStyle(name, flags, nullptr, 0, 0, 0, 0, 0);
}

}  // namespace

CKvMarkupDocument::CKvMarkupDocument(const CKvMarkupStyle* baseStyle) {
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    CKvMarkupStyle base = baseStyle ? *baseStyle
                                    : CKvMarkupStyle("p", Block | Font | Size, &preferences.GetRegularFont(), 10.0f,
                                                     0xFFFFFFFFu, 0, 0, 0);
    base.Complete();
    m_styleSheet.push_back(base);
    m_styleStack.push_back(base);

    CKvMarkupStyle style = Named("left", Alignment);
    m_styleSheet.push_back(style);
    style = Named("center", Alignment);
    style.alignment = 2;
    m_styleSheet.push_back(style);
    style = Named("right", Alignment);
    style.alignment = 1;
    m_styleSheet.push_back(style);
    style = CKvMarkupStyle("blockquote", Indent, nullptr, 0, 0, 0, 0, 20);
    m_styleSheet.push_back(style);
    if (g_UIResources) {
        style = Named("b", Font);
        style.font = &preferences.GetBoldFont();
        m_styleSheet.push_back(style);
        style = Named("i", Font);
        style.font = &preferences.GetObliqueFont();
        m_styleSheet.push_back(style);
    }
    m_styleSheet.push_back(Named("u", Underline));
    style = Named("a", Underline | Colour);
    style.colour = 0xFFFF0000u;
    m_styleSheet.push_back(style);
    const struct {
        const char* name;
        float size;
    } headings[] = {{"h1", 28}, {"h2", 20}, {"h3", 16}, {"h4", 14}};
    for (const auto& [name, size] : headings) {
        style = Named(name, Block | Size);
        style.size = size;
        m_styleSheet.push_back(style);
    }

    m_root = std::make_unique<CKvMarkupContainer>(nullptr);
    m_root->Position().Set(CKvCropSpec::Left, 0, false);
    m_root->Position().Set(CKvCropSpec::Top, 0, false);
    m_currentContainer = m_root.get();
}

CKvMarkupDocument::~CKvMarkupDocument() {
    // Boxes go before the objects they place; embedded windows go with their objects.
    m_root->Reset();
    m_objects.clear();
}

bool CKvMarkupDocument::CreateWindowElement(const CKvMarkupElement&, CKvMarkupObject*&) {
    return false;
}

bool CKvMarkupDocument::RunScript(const CKvMarkupElement&, const CKvString&) {
    return false;
}

bool CKvMarkupDocument::EvaluateCondition(const CKvMarkupElement&) {
    return false;
}

void CKvMarkupDocument::Clear() {
    m_root->Reset();
    m_currentContainer = m_root.get();
    m_styleStack.resize(1);
    m_objects.clear();
    Relayout();
}

CKvMarkupObject* CKvMarkupDocument::AddObject(std::unique_ptr<CKvMarkupObject> object) {
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

const CKvMarkupStyle* CKvMarkupDocument::FindStyle(const CKvString& name) const {
    for (auto it = m_styleSheet.rbegin(); it != m_styleSheet.rend(); ++it) {
        if (it->name.EqualsNoCase(name.GetText())) return &*it;
    }
    return nullptr;
}
