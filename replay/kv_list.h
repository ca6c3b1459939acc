#pragma once
// An ordered key/value list with hashed lookup: the data behind the value-list editors and
// text maps of the replay window (FwdList, InputLineList, PropList, the member name map...).
// Rows keep their insertion order; setting the value of a key that is absent appends a row.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scriv {

class KeyValueList {
 public:
  struct Row {
    std::string key;
    std::string value;
  };

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Row& row(std::size_t i) const { return rows_[i]; }
  const std::vector<Row>& rows() const { return rows_; }

  bool contains(std::string_view key) const {
    return index_.find(std::string(key)) != index_.end();
  }
  // Index of the key's row, or npos.
  std::size_t indexOf(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? npos : it->second;
  }
  // The key's value; empty when the key is absent.
  const std::string& value(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? empty_ : rows_[it->second].value;
  }
  const std::string* find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &rows_[it->second].value;
  }
  // Sets the key's value, appending a row when the key is absent. Returns whether anything
  // changed.
  bool set(const std::string& key, std::string value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      std::string& v = rows_[it->second].value;
      if (v == value) return false;
      v = std::move(value);
      return true;
    }
    index_.emplace(key, rows_.size());
    rows_.push_back({key, std::move(value)});
    return true;
  }
  // Appends a row without looking for the key (a list may hold the same key twice after
  // appending another list's rows; lookups then see the first).
  void append(Row row) {
    index_.emplace(row.key, rows_.size());
    rows_.push_back(std::move(row));
  }
  void setValueAt(std::size_t i, std::string value) { rows_[i].value = std::move(value); }
  void clear() {
    rows_.clear();
    index_.clear();
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::vector<Row> rows_;
  std::unordered_map<std::string, std::size_t> index_;
  inline static const std::string empty_;
};

}  // namespace scriv
