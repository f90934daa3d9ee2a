#pragma once

#include <cstdint>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvDropDown;
class CKvLutSelector;

/// A LUT selector's report of a new choice. `lut` is the selector's own string (an item's text, an added path or
/// the shared empty string) as `GetSelectedLut` gives it, not a copy: read it when the event arrives.
class CKvLutChangedEvent : public CKvEvent {
public:
    static constexpr std::uint32_t kType = 0x40000;

    CKvLutChangedEvent(CKvEventTarget* target, CKvLutSelector* source, const CKvString* lut)
        : CKvEvent(target), source(source), lut(lut) {
        AddTypeId<CKvLutChangedEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvLutSelector* source;  // not owned
    const CKvString* lut;    // the selector's
};

/// The chooser of one LUT file: a drop-down of the LUTs of the LUT folders, with a "none" entry first and, in
/// yellow, every file chosen by path since the program started (in every selector alike), and a "..." button
/// that opens the file dialog for any other file. A LUT whose file is missing shows in red as "Missing: " and
/// its name, for as long as nothing else is chosen, through refreshes of the lists too. Main thread only.
class CKvLutSelector final : public CKvWindow {
public:
    /// `listener` null: the window that owns the parent container.
    CKvLutSelector(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& noneLabel, const CKvString& name,
                   CKvEventTarget* listener);
    ~CKvLutSelector() override;

    bool OnEvent(CKvEvent& event) override;
    /// The drop-down and the button; the selector itself keeps its state.
    void SetEnabled(bool enabled) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// 260 (the LUT lists were refreshed) lists them anew, keeping the choice; 261 (a file was added) lists it.
    void OnNotify(std::int32_t code) override;

    /// Selects the item of a LUT given by name or path; an empty text selects none. A file that no item names
    /// but that exists is added for every selector; a missing one shows as missing.
    void SelectLut(const CKvString& lut, bool notify);
    /// The shared empty string for none and for a missing file; else the item's path or name.
    [[nodiscard]] const CKvString& GetSelectedLut() const;
    [[nodiscard]] bool HasLut() const;
    /// The LUT shown as missing, or empty.
    [[nodiscard]] const CKvString& GetMissingLut() const { return m_missing; }
    void UpdateToolTip();

    [[nodiscard]] CKvDropDown& GetDropDown() const { return *m_list; }
    [[nodiscard]] CKvButton& GetBrowseButton() const { return *m_browse; }

    /// The files chosen by path since the program started, oldest first; every selector lists them.
    [[nodiscard]] static std::size_t GetAddedLutCount();

private:
    void Fill();
    void AppendAddedLuts();
    void Browse();
    void Post();

    CKvEventTarget* m_listener;  // not owned
    // In the selector's own child container.
    CKvDropDown* m_list;
    CKvButton* m_browse;
    CKvString m_noneLabel;
    CKvString m_missing;
    std::size_t m_addedShown = 0;  // how many of the added files the list holds
};
