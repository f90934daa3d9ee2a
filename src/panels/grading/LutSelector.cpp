#include "panels/grading/LutSelector.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

constexpr std::uint32_t kAddedColour = 0xFF00FFFFu;    // yellow
constexpr std::uint32_t kMissingColour = 0xFF0000FFu;  // red

/// The files chosen by path, for the program's run; the strings stay where they are, the items point at them.
std::vector<std::unique_ptr<CKvString>>& AddedLuts() {
    static std::vector<std::unique_ptr<CKvString>> added;
    return added;
}

CKvString Resolve(const CKvString& lut) {
    return CKvEnvironment::Instance().ResolveLutPath(lut, CKvString());
}

}  // namespace

bool CKvLutChangedEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}

std::size_t CKvLutSelector::GetAddedLutCount() {
    return AddedLuts().size();
}

CKvLutSelector::CKvLutSelector(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& noneLabel,
                               const CKvString& name, CKvEventTarget* listener)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, name),
      m_listener(listener ? listener : GetParentWindow()),
      m_noneLabel(noneLabel) {
    AddTypeId<CKvLutSelector>();
    SetBackground(0);
    const std::int32_t w = rect.Width(), h = rect.Height();
    m_list = new CKvDropDown(&GetChildren(), {0, 0, w - 23, h}, true, false, CKvString(), 1, this);
    m_list->SetPlaceholderColour(kMissingColour);
    OnNotify(std::int32_t(EUIPreferenceChange::Luts));
    m_browse = new CKvButton(&GetChildren(), {w - 23, 0, w, h}, {.text = CKvString("..."), .commandTarget = this});
    SetBorder({1, 1, 1, 1});
    SetGeometry(rect, true);
    InheritBackground();
}

CKvLutSelector::~CKvLutSelector() = default;

void CKvLutSelector::SetEnabled(bool enabled) {
    m_list->SetEnabled(enabled);
    m_browse->SetEnabled(enabled);
}

void CKvLutSelector::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (!m_browse) return;  // still being built
    const std::int32_t w = Width(), h = Height();
    m_list->SetGeometry({0, 0, w - 23, h}, true);
    m_browse->SetGeometry({w - 23, 0, w, h}, true);
}

void CKvLutSelector::AppendAddedLuts() {
    const auto& added = AddedLuts();
    for (; m_addedShown < added.size(); ++m_addedShown) {
        const CKvString& path = *added[m_addedShown];
        const std::int32_t index =
            m_list->AddItem(CKvString(".../") + GetFileName(path), reinterpret_cast<std::uintptr_t>(&path));
        m_list->SetItemColour(index, kAddedColour);
    }
}

void CKvLutSelector::Fill() {
    m_list->SetCurrentIndex(-1, false);
    while (m_list->GetCount() > 0) m_list->RemoveItem(m_list->GetCount() - 1);
    m_addedShown = 0;
    m_list->AddItem(m_noneLabel);
    for (const CKvString& name : CKvEnvironment::Instance().GetLutNames()) m_list->AddItem(name);
    AppendAddedLuts();
}

void CKvLutSelector::OnNotify(std::int32_t code) {
    if (code == std::int32_t(EUIPreferenceChange::LutAdded)) {
        AppendAddedLuts();
    } else if (code == std::int32_t(EUIPreferenceChange::Luts)) {
        // A LUT shown as missing stays what it is: the choice is kept by its name, not by the empty selection.
        const CKvString remembered = m_list->GetCurrentIndex() < 0 ? m_missing : CKvString(GetSelectedLut());
        Fill();
        SelectLut(remembered, false);
    }
}

void CKvLutSelector::SelectLut(const CKvString& lut, bool notify) {
    std::int32_t chosen = 0;
    if (!lut.IsEmpty()) {
        const CKvString wanted = Resolve(lut);
        chosen = -2;
        for (std::int32_t i = 0; i < m_list->GetCount(); ++i) {
            const CKvDropDown::Item& item = m_list->GetItem(i);
            const CKvString candidate =
                item.data ? *reinterpret_cast<const CKvString*>(item.data) : CKvString(item.text);
            if (Resolve(candidate).Compare(wanted, EStringCompare::Path) == 0) {
                if (i > 0) chosen = i;
                break;
            }
        }
        if (chosen == -2 && FileExists(wanted, true)) {
            AddedLuts().push_back(std::make_unique<CKvString>(lut));
            CKvUIPreferences::Instance().Notify(EUIPreferenceChange::LutAdded);
            AppendAddedLuts();  // also where no relay passes the notice on
            chosen = m_list->GetCount() - 1;
        } else if (chosen == -2) {
            m_list->SetPlaceholder(
                CKvDictionary::Instance().Translate(CKvString("$$$/LUTSelector/Missing=Missing: ")) + lut, 0);
            chosen = -1;
        }
    }
    m_missing = chosen == -1 ? lut : CKvString();
    if (chosen == m_list->GetCurrentIndex()) {
        if (chosen == -1) UpdateToolTip();  // another missing file: the tooltip names it, as the text does
        return;
    }
    m_list->SetCurrentIndex(chosen, false);
    UpdateToolTip();
    if (notify) Post();
}

const CKvString& CKvLutSelector::GetSelectedLut() const {
    static const CKvString empty;
    const std::int32_t index = m_list->GetCurrentIndex();
    if (index <= 0 || index >= m_list->GetCount()) return empty;
    const CKvDropDown::Item& item = m_list->GetItem(index);
    return item.data ? *reinterpret_cast<const CKvString*>(item.data) : item.text;
}

bool CKvLutSelector::HasLut() const {
    return m_list->GetCurrentIndex() != 0;
}

void CKvLutSelector::UpdateToolTip() {
    const std::int32_t index = m_list->GetCurrentIndex();
    if (index == 0) {
        m_list->SetToolTip(CKvString());
    } else if (index < 0) {
        m_list->SetToolTip(m_missing);
    } else {
        const CKvDropDown::Item& item = m_list->GetItem(index);
        m_list->SetToolTip(item.data ? *reinterpret_cast<const CKvString*>(item.data) : Resolve(item.text));
    }
}

void CKvLutSelector::Post() {
    if (m_listener) GetQueue()->PostEvent(std::make_unique<CKvLutChangedEvent>(m_listener, this, &GetSelectedLut()));
}

bool CKvLutSelector::OnEvent(CKvEvent& event) {
    if (const auto* drop = dynamic_cast<const CKvDropDownEvent*>(&event); drop && drop->source == m_list) {
        if (drop->kind != EDropDownEventKind::SelectionChanged) return true;
        m_missing = CKvString();
        Post();
        UpdateToolTip();
        return true;
    }
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event); button && button->source == m_browse) {
        if (button->kind == EButtonEventKind::Click) Browse();
        return true;
    }
    if (const auto* result = dynamic_cast<const CKvDialogResultEvent*>(&event)) {
        if (result->code == EDialogResult::Open) SelectLut(result->text, true);
        return true;
    }
    return false;
}

void CKvLutSelector::Browse() {
    CKvDictionary& dictionary = CKvDictionary::Instance();
    SKvFileDialogRequest request;
    request.owner = this;
    request.title = dictionary.Translate(CKvString("$$$/LUTSelector/OpenDialog/Select=Select a LUT"));
    request.filters = dictionary.Translate(CKvString("$$$/LUTSelector/OpenDialog/AllFiles=All files;*.*"));
    request.confirmButton = EDialogButton::Open;
    request.fileMustExist = true;
    request.section = CKvString("Application.SelectLUTDialog");
    // The user's own LUT folder comes first but often does not exist: the dialog then opens where LUTs are.
    const std::vector<CKvString>& folders = CKvEnvironment::Instance().GetLutFolders();
    const auto existing =
        std::find_if(folders.begin(), folders.end(), [](const CKvString& f) { return FolderExists(f); });
    if (existing != folders.end())
        request.startFolder = *existing;
    else if (!folders.empty())
        request.startFolder = folders.front();
    GetChildren().ShowFileDialog(request);
}
