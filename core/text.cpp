#include "core/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace scriv {

void ReplaceAllInPlace(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t pos = s.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  std::size_t last = 0;
  while (pos != std::string::npos) {
    out.append(s, last, pos - last);
    out.append(to);
    last = pos + from.size();
    pos = s.find(from, last);
  }
  out.append(s, last, std::string::npos);
  s.swap(out);
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out(s);
  ReplaceAllInPlace(out, from, to);
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !IsUtf8Continuation(c);
  return n;
}

std::size_t Utf8Offset(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsUtf8Continuation(s[i])) continue;
    if (chars == n) return i;
    ++chars;
  }
  return s.size();
}

std::string CutChars(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, Utf8Offset(s, n)));
}

std::size_t NextUtf8Char(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && IsUtf8Continuation(s[i])) ++i;
  return i;
}

int StrToIntDef(std::string_view s, int def) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : def;
}

int StrToIntDefTrimmed(std::string_view s, int def) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return StrToIntDef(s, def);
}

std::string FormatFixed(double v, int width, int precision) {
  if (precision < 0) precision = 6;
  // A double has at most 309 integer digits; the decimals come on top.
  std::string buf(static_cast<std::size_t>(precision) + 320, '\0');
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, precision);
  buf.resize(r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf.data()) : 0);
  if (width > 0 && buf.size() < static_cast<std::size_t>(width)) {
    buf.insert(0, static_cast<std::size_t>(width) - buf.size(), ' ');
  }
  return buf;
}

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading digit of the number text s (digits, ".", exponent),
// for telling an overflow from an underflow.
long LeadingExponent(std::string_view s) {
  long intDigits = 0, leadingZeros = 0;
  bool seenNonZero = false, afterPoint = false;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      afterPoint = true;
    } else if (IsDigit(c)) {
      if (c != '0') seenNonZero = true;
      if (!afterPoint && seenNonZero) ++intDigits;
      if (afterPoint && !seenNonZero) ++leadingZeros;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (intDigits > 0 ? intDigits - 1 : -leadingZeros - 1) + exponent;
}

}  // namespace

double ParseLeadingDouble(std::string_view s, std::size_t* used) {
  if (used) *used = 0;
  std::size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars takes no sign of its own here: a second sign is not a number.
  if (i >= s.size() || s[i] == '+' || s[i] == '-') return 0.0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  double v = 0.0;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  if (r.ec == std::errc::result_out_of_range) {
    v = LeadingExponent(std::string_view(first, static_cast<std::size_t>(r.ptr - first))) > 0
            ? HUGE_VAL
            : 0.0;
  }
  if (used) *used = static_cast<std::size_t>(r.ptr - s.data());
  return negative ? -v : v;
}

bool ParseWholeDouble(std::string_view s, double& out) {
  std::size_t used = 0;
  const double v = ParseLeadingDouble(s, &used);
  if (used == 0 || used != s.size()) return false;
  out = v;
  return true;
}

}  // namespace scriv
