#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Array.h"
#include "core/IndexedArray.h"
#include "core/List.h"
#include "core/ListenerList.h"
#include "core/SparseArray.h"

namespace {

/// Counts its deletions, to show what a container owns.
struct CTracked {
    explicit CTracked(int id, int* deletions = nullptr) : id(id), deletions(deletions) {}
    ~CTracked() {
        if (deletions) ++*deletions;
    }
    int id;
    int* deletions;
};

std::vector<int> Ids(const CKvArray<CTracked>& array) {
    std::vector<int> ids;
    for (CTracked* item : array) ids.push_back(item ? item->id : -1);
    return ids;
}

TEST(Array, IndexesOutOfRangeAnswerNullOrFalse) {
    CTracked a(1), b(2), c(3);
    CKvArray<CTracked> array(128);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&b), 1);
    EXPECT_EQ(array.GetAt(2), nullptr);
    EXPECT_FALSE(array.SetAt(3, &c)) << "one past the end is not an append";
    EXPECT_TRUE(array.SetAt(2, &c)) << "the count itself appends";
    EXPECT_TRUE(array.SetAt(0, &b));
    EXPECT_EQ(Ids(array), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(array.RemoveAt(3), nullptr);
    EXPECT_EQ(array.RemoveAt(0), &b);
    EXPECT_FALSE(array.InsertAt(3, &a));
    EXPECT_TRUE(array.InsertAt(2, &a));
    EXPECT_TRUE(array.InsertAt(0, &a));
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(array.IndexOf(&a), 0);
    EXPECT_EQ(array.IndexOf(&c), 2);
    EXPECT_EQ(array.IndexOf(nullptr), -1);
}

TEST(Array, CompactKeepsTheOrderOfTheRest) {
    CTracked a(1), b(2);
    CKvArray<CTracked> array;
    for (CTracked* item : {&a, static_cast<CTracked*>(nullptr), &b, static_cast<CTracked*>(nullptr)}) array.Add(item);
    array.Compact();
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 2}));
}

TEST(Array, ReserveReportsWhatItCannotHave) {
    CTracked a(1);
    CKvArray<CTracked> array(128);
    EXPECT_TRUE(array.Reserve(100));
    EXPECT_TRUE(array.Reserve(129));
    EXPECT_FALSE(array.Reserve(std::numeric_limits<std::uint32_t>::max())) << "rounding passes 32 bits";
    array.Add(&a);
    EXPECT_TRUE(array.Grow());
    EXPECT_EQ(array.GetCount(), 1u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(array.Add(&a), i + 1);
    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(array.Add(&a), 0) << "usable after RemoveAll";
}

TEST(Array, SortIsStableOverTheComparison) {
    CTracked items[] = {CTracked(3), CTracked(1), CTracked(2), CTracked(1)};
    CKvArray<CTracked> array;
    for (auto& item : items) array.Add(&item);
    array.Sort([](const CTracked* a, const CTracked* b) { return a->id < b->id; });
    EXPECT_EQ(Ids(array), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(array.GetAt(0), &items[1]) << "equal elements keep their order";
}

TEST(OwningArray, DeletesWhatItHolds) {
    int deletions = 0;
    {
        CKvOwningArray<CTracked> array;
        array.Add(std::make_unique<CTracked>(1, &deletions));
        array.Add(std::make_unique<CTracked>(2, &deletions));
        array.Add(std::make_unique<CTracked>(3, &deletions));
        EXPECT_TRUE(array.SetAt(0, std::make_unique<CTracked>(4, &deletions)));
        EXPECT_EQ(deletions, 1) << "a replaced element is deleted";
        std::unique_ptr<CTracked> taken = array.RemoveAt(1);
        EXPECT_EQ(taken->id, 2);
        EXPECT_EQ(deletions, 1) << "a removed element goes to the caller";
    }
    EXPECT_EQ(deletions, 4) << "each element once: replaced, left in the array, or taken out";
}

TEST(List, InsertsAndRemovesAtBothEnds) {
    CTracked a(1), b(2), c(3);
    CKvList<CTracked> list;
    const auto nodeB = list.Append(&b);
    list.AddHead(&a);
    list.InsertBefore({}, &c);  // null: before the head
    list.InsertBefore(nodeB, &a);
    std::vector<int> ids;
    for (auto position = list.GetHeadPosition(); position;) ids.push_back(list.GetNext(position)->id);
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 1, 2}));
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetHead(), &c);
    EXPECT_EQ(list.GetTail(), &b);
    EXPECT_EQ(list.GetAt(2), &a);
    EXPECT_EQ(list.GetAt(4), nullptr);
    EXPECT_FALSE(list.GetNodeAt(4));
    EXPECT_EQ(list.RemoveTail(), &b);
    EXPECT_EQ(list.RemoveHead(), &c);
    EXPECT_EQ(list.RemoveNode(list.GetHeadPosition()), &a);
    EXPECT_EQ(list.RemoveNode(list.GetHeadPosition()), &a);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.GetHeadPosition());
    EXPECT_FALSE(list.GetTailPosition()) << "removing the only node leaves no tail";
    const auto only = list.PushFront(&a);
    EXPECT_EQ(only, list.GetTailPosition()) << "the first node is also the last";
}

TEST(List, FindNodeStartsAfterTheStartNode) {
    CTracked a(1), b(2);
    CKvList<CTracked> list;
    const auto first = list.Append(&a);
    list.Append(&b);
    const auto second = list.Append(&a);
    EXPECT_EQ(list.FindNode(&a), first);
    EXPECT_EQ(list.FindNode(&a, first), second);
    EXPECT_FALSE(list.FindNode(&a, second));
    EXPECT_FALSE(list.FindNode(nullptr));
}

TEST(OwningList, DeletesItsValuesFromTheLast) {
    std::vector<int> order;
    struct CLogged {
        CLogged(int id, std::vector<int>& order) : id(id), order(order) {}
        ~CLogged() { order.push_back(id); }
        int id;
        std::vector<int>& order;
    };
    CKvOwningList<CLogged> list;
    for (int id = 1; id <= 3; ++id) list.Append(std::make_unique<CLogged>(id, order));
    std::unique_ptr<CLogged> kept = list.RemoveNode(list.GetNodeAt(1));
    list.DeleteAll();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    EXPECT_EQ(kept->id, 2);
}

TEST(IndexedArray, WindowGrowsOnBothSides) {
    CTracked a(1), b(2), c(3);
    CKvIndexedArray<CTracked> array(4);
    EXPECT_EQ(array.GetUsedCount(), 0u);
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_TRUE(array.SetAt(10, &a));
    EXPECT_TRUE(array.SetAt(3, &b));   // left of the window
    EXPECT_TRUE(array.SetAt(25, &c));  // right of it
    EXPECT_FALSE(array.SetAt(-1, &c));
    EXPECT_EQ(array.GetAt(10), &a);
    EXPECT_EQ(array.GetAt(3), &b);
    EXPECT_EQ(array.GetAt(25), &c);
    EXPECT_EQ(array.GetAt(11), nullptr);
    EXPECT_EQ(array.GetAt(1000), nullptr);
    EXPECT_EQ(array.GetUsedCount(), 23u);
    EXPECT_TRUE(array.SetAt(25, nullptr));
    EXPECT_EQ(array.GetUsedCount(), 23u) << "storing null does not shrink";
    EXPECT_TRUE(array.Append(&a));
    EXPECT_EQ(array.GetAt(26), &a);

    CKvIndexedArray<CTracked> children;
    EXPECT_TRUE(children.Append(&a));
    EXPECT_TRUE(children.Append(&b));
    EXPECT_EQ(children.GetAt(0), &a);
    EXPECT_EQ(children.GetAt(1), &b);
    EXPECT_EQ(children.GetUsedCount(), 2u);
}

TEST(SparseArray, KeepsSignedKeyOrder) {
    CTracked a(1), b(2), c(3), d(4);
    CKvSparseArray<CTracked> array;
    EXPECT_TRUE(array.Set(5, &a));
    EXPECT_TRUE(array.Set(-3, &b));
    EXPECT_TRUE(array.Set(10, &c));
    EXPECT_TRUE(array.Set(std::numeric_limits<std::int64_t>::min(), &d));
    std::vector<std::int64_t> keys;
    for (const auto& entry : array) keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(), -3, 5, 10}));

    EXPECT_EQ(array.Find(7), nullptr) << "between two keys";
    EXPECT_TRUE(array.Set(5, &d));
    EXPECT_EQ(array.Find(5), &d);
    EXPECT_EQ(array.GetCount(), 4u);
    EXPECT_TRUE(array.Set(5, nullptr));
    EXPECT_EQ(array.Find(5), nullptr);
    EXPECT_TRUE(array.Set(6, nullptr)) << "removing a missing key changes nothing";
    EXPECT_EQ(array.GetCount(), 3u);
}

TEST(DeletingSparseArray, OwnsItsValuesUnlessTakenOut) {
    int deletions = 0;
    {
        CKvDeletingSparseArray<CTracked> array;
        for (int key = 1; key <= 4; ++key) array.Set(key, std::make_unique<CTracked>(key, &deletions));
        std::unique_ptr<CTracked> kept = array.Take(2);
        ASSERT_TRUE(kept);
        EXPECT_EQ(array.Find(2), nullptr);
        array.Set(4, nullptr);
        EXPECT_EQ(deletions, 1);
    }
    EXPECT_EQ(deletions, 4) << "the two left in the array, then the one taken out";
}

class IListener {
public:
    virtual ~IListener() = default;
    virtual void OnChange(int value) = 0;
};

TEST(ListenerList, NotifiesInOrderAndSurvivesRemovalDuringARound) {
    std::vector<int> calls;
    CKvListenerList<IListener> listeners;
    struct CListener final : IListener {
        CListener(int id, std::vector<int>& calls, CKvListenerList<IListener>& list)
            : id(id), calls(calls), list(list) {}
        void OnChange(int value) override {
            calls.push_back(id * 10 + value);
            if (removes) list.Remove(removes);
        }
        int id;
        std::vector<int>& calls;
        CKvListenerList<IListener>& list;
        IListener* removes = nullptr;
    };
    CListener first(1, calls, listeners), second(2, calls, listeners), third(3, calls, listeners);
    EXPECT_TRUE(listeners.Add(&first));
    EXPECT_TRUE(listeners.Add(&second));
    EXPECT_TRUE(listeners.Add(&third));
    EXPECT_TRUE(listeners.Add(&second)) << "listed once";
    EXPECT_EQ(listeners.GetCount(), 3u);

    listeners.NotifyOthers(&IListener::OnChange, &second, 5);
    EXPECT_EQ(calls, (std::vector<int>{15, 35}));

    // The first removes itself during a round, then the second removes the third before its turn.
    calls.clear();
    first.removes = &first;
    listeners.NotifyAll(&IListener::OnChange, 1);
    first.removes = nullptr;
    second.removes = &third;
    listeners.Add(&first);
    listeners.NotifyAll(&IListener::OnChange, 2);
    EXPECT_EQ(calls, (std::vector<int>{11, 21, 31, 22, 12}));
    calls.clear();
    listeners.NotifyAll(&IListener::OnChange, 3);
    EXPECT_EQ(calls, (std::vector<int>{23, 13}));
    EXPECT_FALSE(listeners.Remove(&third));
}

}  // namespace
