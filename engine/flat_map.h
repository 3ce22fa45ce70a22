// Small sorted-vector map and set used for the per-month results.
//
// A projection fills several id-keyed maps for every month it runs through;
// node-based maps would cost one allocation per entry per month. These keep
// the entries in one vector, in ascending key order, with the part of the
// std::map interface the callers use (iteration in key order, find, at,
// contains, operator[], erase). Items are inserted in ascending id order by
// the engine, so inserts normally append.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

template <class K, class V>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> init) {
    for (const auto& [k, v] : init) insert_or_assign(k, v);
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(std::size_t n) { items_.reserve(n); }

  iterator find(const K& k) {
    auto it = lower(k);
    return (it != items_.end() && it->first == k) ? it : items_.end();
  }
  const_iterator find(const K& k) const {
    auto it = lower(k);
    return (it != items_.end() && it->first == k) ? it : items_.end();
  }
  bool contains(const K& k) const { return find(k) != end(); }
  std::size_t count(const K& k) const { return contains(k) ? 1 : 0; }
  // The entry's position in iteration order, or -1 when there is none.
  std::ptrdiff_t position(const K& k) const {
    auto it = find(k);
    return it == end() ? -1 : it - begin();
  }
  // The value at a position `position` gave, or null for -1. Positions hold
  // only while no entry is added or removed.
  V* value_at(std::ptrdiff_t position) { return position < 0 ? nullptr : &items_[position].second; }

  V& at(const K& k) {
    auto it = find(k);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }
  const V& at(const K& k) const {
    auto it = find(k);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }

  V& operator[](const K& k) {
    auto it = lower(k);
    if (it != items_.end() && it->first == k) return it->second;
    return items_.insert(it, value_type{k, V{}})->second;
  }

  std::pair<iterator, bool> insert_or_assign(const K& k, V v) {
    auto it = lower(k);
    if (it != items_.end() && it->first == k) {
      it->second = std::move(v);
      return {it, false};
    }
    return {items_.insert(it, value_type{k, std::move(v)}), true};
  }

  std::size_t erase(const K& k) {
    auto it = find(k);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }

  bool operator==(const FlatMap&) const = default;

 private:
  iterator lower(const K& k) {
    if (!items_.empty() && items_.back().first < k) return items_.end();
    return std::lower_bound(items_.begin(), items_.end(), k,
                            [](const value_type& a, const K& b) { return a.first < b; });
  }
  const_iterator lower(const K& k) const {
    if (!items_.empty() && items_.back().first < k) return items_.end();
    return std::lower_bound(items_.begin(), items_.end(), k,
                            [](const value_type& a, const K& b) { return a.first < b; });
  }

  std::vector<value_type> items_;
};

template <class K>
class FlatSet {
 public:
  using value_type = K;
  using const_iterator = typename std::vector<K>::const_iterator;
  using iterator = const_iterator;

  FlatSet() = default;
  FlatSet(std::initializer_list<K> init) {
    for (const auto& k : init) insert(k);
  }

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(std::size_t n) { items_.reserve(n); }

  const_iterator find(const K& k) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), k);
    return (it != items_.end() && *it == k) ? it : items_.end();
  }
  bool contains(const K& k) const { return find(k) != end(); }
  std::size_t count(const K& k) const { return contains(k) ? 1 : 0; }

  bool insert(const K& k) {
    if (items_.empty() || items_.back() < k) {
      items_.push_back(k);
      return true;
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), k);
    if (it != items_.end() && *it == k) return false;
    items_.insert(it, k);
    return true;
  }

  std::size_t erase(const K& k) {
    auto it = std::lower_bound(items_.begin(), items_.end(), k);
    if (it == items_.end() || *it != k) return 0;
    items_.erase(it);
    return 1;
  }

  bool operator==(const FlatSet&) const = default;

 private:
  std::vector<K> items_;
};

}  // namespace engine
