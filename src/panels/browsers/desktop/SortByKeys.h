#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

/// Sorts `items` stably by a key that `keyOf(const Item&)` takes once from each item, never at a comparison: a
/// list's column text costs a string per reading, and a folder of tens of thousands of reels would otherwise read
/// it some thirty times an item. `less(keyA, keyB)` orders two keys.
template <typename Item, typename KeyOf, typename Less>
void SortByKeys(std::vector<std::unique_ptr<Item>>& items, KeyOf&& keyOf, Less&& less) {
    using Key = decltype(keyOf(std::declval<const Item&>()));
    std::vector<std::pair<Key, std::unique_ptr<Item>>> keyed;
    keyed.reserve(items.size());
    for (std::unique_ptr<Item>& item : items) {
        Key key = keyOf(std::as_const(*item));
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    items.clear();
    for (auto& entry : keyed) items.push_back(std::move(entry.second));
}
