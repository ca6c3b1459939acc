/*
 * Range and syntax are checked before any cast, because converting a NaN or an oversized double to
 * an integer is undefined in C++.
 */
#include "core/checked_number.h"

#include <charconv>
#include <cmath>

namespace scriv {

std::optional<std::int64_t> WholeSeconds(double seconds) {
  if (!TimeInRange(seconds)) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(seconds));
}

std::optional<std::int64_t> WholeMilliseconds(double seconds) {
  if (!TimeInRange(seconds)) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(seconds * 1000.0));
}

std::optional<int> checked_detail::ParsePortText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars takes "-" but not "+", so one plus is dropped here; "+-5" then parses as -5 and
  // fails the range test.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // The end pointer must reach the end of the text, so "80x" is refused, as is a number too big
  // for long long.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (v < 0 || v > 65535) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace scriv
