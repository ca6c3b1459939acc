#pragma once
// Checked conversions of the numbers read from capture records and typed by users: a record
// time becomes whole seconds or milliseconds only when it is finite and within the range the
// program can show, and a port only when it is a UDP port. Every double-to-integer conversion
// of a time and every port taken from text goes through here.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace scriv {

// The largest record time, in seconds, the program accepts: 10 000 000 s, about 115 days (an
// 8-hour event is 28 800 s). Times beyond it in either direction are bad data. Within it a
// time fits the replay slider (an int of seconds), the hh:mm:ss texts, and, at the slowest
// replay speed of 1 %, a 64-bit count of nanoseconds (1e7 s x 100 = 1e18 ns < 9.2e18).
inline constexpr double kMaxTimeSeconds = 1e7;

// Whether t is finite and -kMaxTimeSeconds <= t <= kMaxTimeSeconds.
inline bool TimeInRange(double seconds) {
  return std::isfinite(seconds) && seconds >= -kMaxTimeSeconds && seconds <= kMaxTimeSeconds;
}
// trunc(t) when TimeInRange(t).
std::optional<std::int64_t> WholeSeconds(double seconds);
// trunc(t * 1000) when TimeInRange(t).
std::optional<std::int64_t> WholeMilliseconds(double seconds);

// v converted to I, held within I's range (NaN gives 0), for numbers that are not record
// times (a header's voice position) and as a last guard where a time was checked before.
template <class I>
I SaturatingCast(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (v >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

namespace checked_detail {
std::optional<int> ParsePortText(std::string_view text);
}  // namespace checked_detail

// A UDP port written as a decimal integer (optional blanks around it, an optional "+"):
// 0..65535, anything else nullopt.
inline std::optional<int> ParsePortNumber(std::string_view text) {
  // The usual port, one to five digits and nothing else, is read here (every record line has
  // one); any other text out of line.
  if (!text.empty() && text.size() <= 5) {
    int v = 0;
    std::size_t i = 0;
    for (; i < text.size() && static_cast<unsigned char>(text[i] - '0') < 10; ++i)
      v = v * 10 + (text[i] - '0');
    if (i == text.size()) return v <= 65535 ? std::optional<int>(v) : std::nullopt;
  }
  return checked_detail::ParsePortText(text);
}

}  // namespace scriv
