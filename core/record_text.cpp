#include "core/record_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/byte_scan.h"
#include "core/checked_number.h"
#include "core/text.h"

namespace scriv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number as written by FormatTimeText or typed by hand: optional blanks, sign,
// digits with an optional "." and an optional exponent. Returns false when it is not one.
bool ParseDecimal(std::string_view s, double& out) {
  double v = 0;
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The time fields of a log (digits and a point) are read without from_chars.
  if (!s.empty() && ReadShortDecimal(s, v) == s.size()) {
    out = negative ? -v : v;
    return true;
  }
  // Validate the shape ourselves: from_chars would also take "inf", "nan" and hex forms.
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == expStart) return false;
    i = j;
  }
  if (i != s.size()) return false;
  std::string_view digitsText = s;
  std::string withoutPlus;
  // from_chars does not take a "+" in the exponent; it is accepted by the shape above.
  if (digitsText.find('+') != std::string_view::npos) {
    withoutPlus.assign(digitsText);
    withoutPlus.erase(withoutPlus.find('+'), 1);
    digitsText = withoutPlus;
  }
  const auto r = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), v,
                                 std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != digitsText.data() + digitsText.size()) return false;
  if (!std::isfinite(v)) return false;
  out = negative ? -v : v;
  return true;
}

}  // namespace

namespace {

// The run of decimal digits at p (eight bytes readable): how many of the eight bytes lead
// with digits, and their value.
inline std::size_t DigitRun8(const char* p, std::uint64_t& value) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  // A byte above '9' sets its high bit in the sum or (from 0xBA up) in the difference, one
  // below '0' in the difference; a carry or borrow between bytes comes only from such a byte
  // and goes to the bytes after it, so the lowest bit set marks the first byte that is not a
  // digit.
  const std::uint64_t notDigits =
      ((w + 0x4646464646464646ULL) | (w - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
  const std::size_t k =
      notDigits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(notDigits)) / 8;
  if (k == 0) {
    value = 0;
    return 0;
  }
  // The digits moved to the end of the word (little-endian: the first byte is the lowest),
  // zeros in front of them, then combined in pairs, fours and eights.
  w = (w - 0x3030303030303030ULL) << (8 * (8 - k));
  w = w * 10 + (w >> 8);
  w = (((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  value = static_cast<std::uint32_t>(w);
  return k;
}

constexpr std::uint64_t kPow10Int[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

// Appends the digits at p[i...] to m, eight at a time while eight bytes are readable, then
// one by one; counts them.
inline void ReadDigits(const char* p, std::size_t n, std::size_t& i, std::uint64_t& m,
                       std::size_t& digits) {
  if constexpr (std::endian::native == std::endian::little) {
    // m wraps beyond 19 digits; it is used only up to 15, so a longer run need not be read
    // to its end here (the byte loop below finds its end).
    while (n - i >= 8 && digits <= 15) {
      std::uint64_t v = 0;
      const std::size_t k = DigitRun8(p + i, v);
      m = m * kPow10Int[k] + v;
      i += k;
      digits += k;
      if (k < 8) return;
    }
  }
  for (; i < n && static_cast<unsigned char>(p[i] - '0') < 10; ++i, ++digits)
    m = m * 10 + static_cast<std::uint64_t>(p[i] - '0');
}

}  // namespace

std::size_t ReadShortDecimal(std::string_view s, double& out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* const p = s.data();
  const std::size_t n = s.size();
  std::uint64_t m = 0;
  std::size_t i = 0, digits = 0;
  ReadDigits(p, n, i, m, digits);
  std::size_t fraction = 0;
  if (i < n && p[i] == '.') {
    ++i;
    const std::size_t before = digits;
    ReadDigits(p, n, i, m, digits);
    fraction = digits - before;
  }
  if (digits == 0 || digits > 15) return 0;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) return 0;
  // The digits as an integer and a power of ten are both exact doubles, so one division gives
  // the correctly rounded value, as from_chars does.
  out = static_cast<double>(m) / kPow10[fraction];
  return i;
}

namespace {

// The first three commas of a record line (the ends of time, source and port), found in one
// scan of the line's head. False when the line has fewer than three.
bool FindFieldCommas(std::string_view line, std::size_t& c1, std::size_t& c2, std::size_t& c3) {
  std::size_t at[3];
  if (byte_scan::FindFirst(line.data(), line.size(), ',', at, 3) != 3) return false;
  c1 = at[0];
  c2 = at[1];
  c3 = at[2];
  return true;
}

}  // namespace

// Appends the escaped text. One pass gives the same result as the four replacements in
// order: no replacement text contains a character that a later step replaces.
void AppendEscapedPayload(std::string& out, std::string_view text) {
  std::size_t extra = 0;
  for (char c : text) {
    if (c == '\\')
      extra += 6;
    else if (c == '\n' || c == '\r' || c == ',')
      extra += 5;
  }
  out.reserve(out.size() + text.size() + extra);
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* rep;
    switch (text[i]) {
      case '\\': rep = "@[YEN]@"; break;
      case '\n': rep = "@[CR]@"; break;
      case '\r': rep = "@[LF]@"; break;
      case ',': rep = "@[CM]@"; break;
      default: continue;
    }
    out.append(text.data() + last, i - last);
    out.append(rep);
    last = i + 1;
  }
  out.append(text.data() + last, text.size() - last);
}

std::string EscapePayload(std::string_view text) {
  std::string out;
  AppendEscapedPayload(out, text);
  return out;
}

std::string UnescapePayload(std::string_view text) {
  std::string s(text);
  if (s.find('@') == std::string::npos) return s;
  // Four passes in this order: markers may overlap ("@[CM]@[CR]@"), and stored files were
  // read back this way.
  ReplaceAllInPlace(s, "@[YEN]@", "\\");
  ReplaceAllInPlace(s, "@[CR]@", "\n");
  ReplaceAllInPlace(s, "@[LF]@", "\r");
  ReplaceAllInPlace(s, "@[CM]@", ",");
  return s;
}

std::string FormatTimeText(double seconds) {
  if (std::isnan(seconds)) return "NAN";
  if (std::isinf(seconds)) return seconds < 0 ? "-INF" : "INF";
  if (seconds == 0) return "0";
  // 15 significant digits: d.dddddddddddddde±XX
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::scientific, 14);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t ePos = s.find('e');
  std::string digits;
  digits.reserve(15);
  for (std::size_t i = 0; i < ePos; ++i) {
    if (s[i] != '.') digits.push_back(s[i]);
  }
  int exponent = 0;
  std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (negative) out.push_back('-');
  if (exponent >= -4 && exponent < 15) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        out.append(digits);
        out.append(intDigits - digits.size(), '0');
      } else {
        out.append(digits, 0, intDigits);
        out.push_back('.');
        out.append(digits, intDigits, std::string::npos);
      }
    }
  } else {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.append(std::to_string(exponent));
  }
  return out;
}

namespace {

// The time field's failure, or nullptr when it reads: sets t (unchanged for an empty field).
// line is the record the field begins: a field of plain digits is read together with what
// follows it, so that its digits can be taken a word at a time.
const char* TimeFieldProblem(std::string_view timeText, std::string_view line, double& t) {
  if (timeText.empty()) return nullptr;
  double v = 0;
  if (ReadShortDecimal(line, v) == timeText.size()) {
    t = v;
  } else if (!ParseDecimal(timeText, t)) {
    return "が数値ではありません";
  }
  if (!TimeInRange(t)) return "が扱える範囲（±1000万秒）を超えています";
  return nullptr;
}

std::string TimeFieldMessage(std::string_view timeText, const char* problem) {
  return "時刻「" + PrintableExcerpt(timeText, 20) + "」" + problem;
}

}  // namespace

bool ParseCaptureRecordView(std::string_view line, double& time, std::string_view& source,
                            int& port, std::string_view& payload) {
  std::size_t c1, c2, c3;
  if (!FindFieldCommas(line, c1, c2, c3)) return false;

  const std::string_view timeText = line.substr(0, c1);
  double t = time;
  if (const char* problem = TimeFieldProblem(timeText, line, t)) {
    throw ConversionError(TimeFieldMessage(timeText, problem));
  }
  const int p = ParsePortNumber(line.substr(c2 + 1, c3 - c2 - 1)).value_or(0);
  time = t;
  source = line.substr(c1 + 1, c2 - c1 - 1);
  port = p;
  payload = line.substr(c3 + 1);
  return true;
}

bool CaptureRecordSource(std::string_view line, std::string_view& source) {
  std::size_t c1, c2, c3;
  if (!FindFieldCommas(line, c1, c2, c3)) return false;
  source = line.substr(c1 + 1, c2 - c1 - 1);
  return true;
}

bool ParseCaptureRecord(std::string_view line, double& time, std::string& source, int& port,
                        std::string& payload) {
  std::string_view s, p;
  if (!ParseCaptureRecordView(line, time, s, port, p)) return false;
  source.assign(s);
  payload.assign(p);
  return true;
}

bool CheckCaptureRecord(std::string_view line, std::string* reason) {
  std::size_t c1, c2, c3;
  if (!FindFieldCommas(line, c1, c2, c3)) {
    if (reason) *reason = "「時刻,送信元,ポート,内容」の形ではありません";
    return false;
  }
  double t = 0;
  const std::string_view timeText = line.substr(0, c1);
  if (const char* problem = TimeFieldProblem(timeText, line, t)) {
    if (reason) *reason = TimeFieldMessage(timeText, problem);
    return false;
  }
  return true;
}

std::string PrintableExcerpt(std::string_view text, std::size_t maxChars) {
  std::string out;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (chars == maxChars) {
      out.append("…");
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    bool ok = true;
    if (c < 0x20 || c == 0x7F) {
      ok = false;
    } else if (c >= 0x80) {
      len = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      if (len == 0 || i + len > text.size()) {
        ok = false;
        len = 1;
      } else {
        for (std::size_t k = 1; k < len; ++k)
          if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) ok = false;
        if (!ok) len = 1;
        // U+FFFD and the C1 controls U+0080..U+009F are not worth showing either.
        if (ok && text.substr(i, len) == "\xEF\xBF\xBD") ok = false;
        if (ok && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false;
      }
    }
    if (ok) {
      out.append(text.data() + i, len);
    } else {
      out.push_back('?');
    }
    i += len;
    ++chars;
  }
  return out;
}

std::string BadLineMessage(std::size_t lineNumber, std::string_view reason, std::string_view line) {
  return std::to_string(lineNumber) + "行目：" + std::string(reason) + "（「" +
         PrintableExcerpt(line) + "」）";
}

}  // namespace scriv
