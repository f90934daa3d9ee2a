#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/EventTarget.h"
#include "ui/widgets/EditBox.h"

class CKvBreadcrumbControl;

/// Offers the subfolders that complete the last element of a path typed into the bar's path box. The folder is
/// listed on a thread of its own ("AutoComplete"), so that a slow or hung mount never stops the interface: a new
/// text never waits for a running look-up, it only makes the look-up run again, and the rows of a look-up that is
/// no longer wanted are dropped. The rows are handed to the main thread with the "OpenMenu" message; only the
/// main thread fills and opens the box's suggestion list. Lives as long as the bar.
class CKvPathAutoComplete final : public CKvAutoComplete, public CKvEventTarget {
public:
    /// With an empty prefix no more than this many folders are offered.
    static constexpr std::size_t kMaximumUnfiltered = 10;
    /// How long the provider waits for a look-up when it goes; one stuck in a hung folder ends by itself later.
    static constexpr std::uint32_t kStopWaitMs = 500;

    explicit CKvPathAutoComplete(CKvBreadcrumbControl* bar);
    /// Nothing is posted to this target once it has gone, whenever its look-up ends.
    ~CKvPathAutoComplete() override;

    /// Ignores network texts ("//…"); otherwise looks the text up when it differs from the last one, byte for
    /// byte ("/shots" and "/shots/" ask for different things).
    void OnTextChanged(const CKvString& text) override;
    /// Takes "OpenMenu" addressed to itself; refuses the rest, so that other listeners get it.
    bool OnEvent(CKvEvent& event) override;

    /// The folders `text` completes to, one level only: what the look-up finds. Any thread.
    struct Row {
        CKvString label;
        CKvString path;
    };
    [[nodiscard]] static std::vector<Row> FindCompletions(const CKvString& text);

    /// Whether a look-up is under way (tests wait for it).
    [[nodiscard]] bool IsLookingUp() const;

    struct Shared;
    class Lookup;

private:
    CKvBreadcrumbControl* m_bar;       // owns this provider
    std::shared_ptr<Shared> m_shared;  // with the look-up, which may outlive the provider
    std::unique_ptr<Lookup> m_lookup;  // released to end by itself when it does not stop in time
    std::uint64_t m_generation = 0;    // main thread: the look-up whose rows count
    std::deque<CKvString> m_targets;   // main thread: the rows' completions, kept for the suggestion list
};
