#include "panels/browsers/desktop/PathAutoComplete.h"

#include <memory>
#include <mutex>

#include "core/Thread.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "raster/Font.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kOpenMenu = "OpenMenu";

}  // namespace

/// What the provider and its look-up share: the text to look up, the rows found and where to post them.
struct CKvPathAutoComplete::Shared {
    std::mutex mutex;
    CKvString query;                   // by mutex
    std::uint64_t generation = 0;      // by mutex: of the query
    std::vector<Row> rows;             // by mutex: of `rowsGeneration`
    std::uint64_t rowsGeneration = 0;  // by mutex: 0 once the main thread took the rows
    CKvEventTarget* target = nullptr;  // by mutex: null once the provider has gone
    CKvEventQueue* queue = nullptr;
};

/// The thread of the look-ups. Each run takes the latest query; a query that changes while it lists makes it
/// run again.
class CKvPathAutoComplete::Lookup final : public CKvThread {
public:
    explicit Lookup(std::shared_ptr<Shared> shared) : CKvThread("AutoComplete"), m_shared(std::move(shared)) {}
    ~Lookup() override {
        RequestStop();
        Wait();
    }

protected:
    void Run() override {
        CKvString query;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_shared->mutex);
            query = m_shared->query;
            generation = m_shared->generation;
        }
        std::vector<Row> rows = FindCompletions(query);
        std::lock_guard lock(m_shared->mutex);
        // A newer text asked meanwhile: its own run follows, these rows are not wanted.
        if (IsStopRequested() || generation != m_shared->generation || !m_shared->target) return;
        m_shared->rows = std::move(rows);
        m_shared->rowsGeneration = generation;
        m_shared->queue->PostEvent(
            std::make_unique<CKvMessageEvent>(m_shared->target, m_shared->target, CKvString(kOpenMenu)));
    }

private:
    std::shared_ptr<Shared> m_shared;
};

CKvPathAutoComplete::CKvPathAutoComplete(CKvBreadcrumbControl* bar)
    : CKvEventTarget(&GetUIHost().GetEventQueue(), false), m_bar(bar), m_shared(std::make_shared<Shared>()) {
    m_shared->target = this;
    m_shared->queue = GetQueue();
    m_lookup = std::make_unique<Lookup>(m_shared);
    GetQueue()->AddListener(this);
}

CKvPathAutoComplete::~CKvPathAutoComplete() {
    {
        // From here on the look-up posts nothing: the target is going.
        std::lock_guard lock(m_shared->mutex);
        m_shared->target = nullptr;
    }
    m_lookup->RequestStop();
    if (!m_lookup->Wait(kStopWaitMs)) {
        // Stuck in a folder that does not answer: it deletes itself once the folder lets it go.
        m_lookup->SetDeleteWhenFinished(true);
        if (m_lookup->IsRunning()) (void)m_lookup.release();
    }
    m_lookup.reset();
    GetQueue()->RemoveListener(this);
}

bool CKvPathAutoComplete::IsLookingUp() const {
    return m_lookup && m_lookup->IsRunning();
}

std::vector<CKvPathAutoComplete::Row> CKvPathAutoComplete::FindCompletions(const CKvString& text) {
    std::vector<Row> rows;
    const int slash = text.ReverseFindChar('/');
    if (slash < 0) return rows;
    const CKvString folder = text.Left(slash + 1);
    const CKvString prefix = text.Mid(slash + 1);
    for (const FolderName& entry : ListSubfolders(folder)) {
        if (!prefix.IsEmpty() && !entry.name.StartsWith(prefix, false)) continue;
        rows.push_back({entry.name, entry.path});
        if (prefix.IsEmpty() && rows.size() == kMaximumUnfiltered) break;
    }
    return rows;
}

void CKvPathAutoComplete::OnTextChanged(const CKvString& text) {
    if (text.StartsWith(CKvString("//"))) return;
    // Byte for byte: "/shots" asks for the folders beside "shots", "/shots/" for those inside it.
    if (text == queryText) return;
    queryText = text;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->query = text;
        m_shared->generation = ++m_generation;
    }
    // Never waits: a running look-up finishes (or hangs) on its own, and this text is looked up after it.
    (void)m_lookup->Trigger();
}

bool CKvPathAutoComplete::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Message) return false;
    const auto& message = static_cast<const CKvMessageEvent&>(event);
    // The look-up passes the target as the message's data: this object's event-target part.
    if (message.GetData() != static_cast<CKvEventTarget*>(this) || !message.IsNamed(kOpenMenu)) return false;
    std::vector<Row> rows;
    {
        std::lock_guard lock(m_shared->mutex);
        // An older look-up's rows, or rows an earlier message already took: each look-up posts its own message,
        // and a slow main thread can take two after the newest rows came in.
        if (m_shared->rowsGeneration != m_generation) return true;
        rows = std::move(m_shared->rows);
        m_shared->rows.clear();
        m_shared->rowsGeneration = 0;
    }
    CKvEditBox& box = m_bar->GetPathBox();
    if (!box.IsVisible()) return true;
    const std::int32_t cursor = box.GetCursor();
    CKvPopupMenu& list = box.GetSuggestionList();
    list.Clear();
    m_targets.clear();
    for (const Row& row : rows) {
        m_targets.push_back(row.path);
        list.InsertItem(row.label, &m_targets.back(), CKvPopupMenu::kAppend, false);
    }
    if (list.GetItemCount() == 0) {
        box.CloseSuggestions();
        return true;
    }
    const CKvString text = box.GetText();
    const std::int32_t width =
        text.IsEmpty() ? 0 : WidgetText::Font().MeasureText(text.GetText(), WidgetText::kSize).width;
    list.PopupAt({width, box.Height()});
    box.SetCursorPosition(cursor);
    return true;
}
