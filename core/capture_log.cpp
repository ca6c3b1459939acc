#include "core/capture_log.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <algorithm>

#include "core/atomic_file.h"
#include "core/codec.h"
#include "core/text.h"

namespace scriv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Number of code points in UTF-8 text (continuation bytes are not counted).
std::size_t CountChars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Calls f(line) for each line, split at CR LF, a lone CR and a lone LF. A last line without
// a break is a line too; nothing follows the final break.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  const char* data = text.data();
  while (start < n) {
    std::size_t i = start;
    while (i < n && data[i] != '\r' && data[i] != '\n') ++i;
    f(text.substr(start, i - start));
    if (i >= n) return;
    if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

// A decimal number as written by FormatTimeText or typed by hand: optional blanks, sign,
// digits with an optional "." and an optional exponent. Returns false when it is not one.
bool ParseDecimal(std::string_view s, double& out) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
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
  double v = 0;
  const auto r = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), v,
                                 std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != digitsText.data() + digitsText.size()) return false;
  if (!std::isfinite(v)) return false;
  out = negative ? -v : v;
  return true;
}

// A decimal integer with an optional sign, fitting an int.
bool ParseInt(std::string_view s, int& out) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

class SteadyClock final : public TimeSource {
 public:
  std::int64_t nowNanoseconds() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

// ---- Capture-record text ---------------------------------------------------------------

namespace {

// Appends the escaped text. One pass gives the same result as the four replacements in
// order: no replacement text contains a character that a later step replaces.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t extra = 0;
  for (char c : text) {
    if (c == '\\') extra += 6;
    else if (c == '\n' || c == '\r' || c == ',') extra += 5;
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

}  // namespace

std::string EscapePayload(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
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

bool ParseCaptureRecord(std::string_view line, double& time, std::string& source, int& port,
                        std::string& payload) {
  const std::size_t c1 = line.find(',');
  if (c1 == std::string_view::npos) return false;
  const std::size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return false;
  const std::size_t c3 = line.find(',', c2 + 1);
  if (c3 == std::string_view::npos) return false;

  const std::string_view timeText = line.substr(0, c1);
  double t = time;
  if (!timeText.empty() && !ParseDecimal(timeText, t)) {
    throw ConversionError("'" + std::string(timeText) + "' is not a valid floating point value");
  }
  int p = 0;
  if (!ParseInt(line.substr(c2 + 1, c3 - c2 - 1), p)) p = 0;
  time = t;
  source.assign(line.substr(c1 + 1, c2 - c1 - 1));
  port = p;
  payload.assign(line.substr(c3 + 1));
  return true;
}

// ---- Time base ------------------------------------------------------------------------

const TimeSource& SteadyTimeSource() {
  static const SteadyClock clock;
  return clock;
}

// ---- The log ----------------------------------------------------------------------------

CaptureLog::CaptureLog(const TimeSource& clock) : clock_(&clock) {}

void CaptureLog::ResetTimeBase() {
  base_ = clock_->nowNanoseconds();
  timeBaseValid_ = true;
}

double CaptureLog::ElapsedSeconds() const {
  const std::int64_t now = clock_->nowNanoseconds();
  // The difference is exact in 64 bits; the division runs in extended precision and is
  // rounded to a double once.
  const long double diff = static_cast<long double>(now - base_);
  return static_cast<double>(diff / 1000000000.0L);
}

bool CaptureLog::AppendCaptureRecord(std::string_view source, int port, std::string_view text) {
  if (!timeBaseValid_ || !recording_) return false;
  const double t = ElapsedSeconds();
  char portText[16];
  const auto pr = std::to_chars(portText, portText + sizeof portText, port);
  // The line is built in a buffer kept across calls, then copied into the log's blocks.
  std::string& line = scratch_;
  line.clear();
  line.append(FormatTimeText(t));
  line.push_back(',');
  line.append(source);
  line.push_back(',');
  line.append(portText, pr.ptr);
  line.push_back(',');
  AppendEscaped(line, text);
  lines_.push_back(line);
  if (line.capacity() > 65536) std::string().swap(scratch_);  // a rare huge datagram
  if (t < 0 && onNegativeTime) onNegativeTime();
  return true;
}

// ---- Files ------------------------------------------------------------------------------

std::string ForceCapExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot) + ".cap";
  return path + ".cap";
}

std::string SaveCapFile(const LineStore& lines, const std::string& path) {
  const std::string target = ForceCapExtension(path);
  AtomicFileWriter out(target);
  // Lines are gathered into blocks of about 1 MB, each block encoded and written at once.
  constexpr std::size_t kBlock = 1 << 20;
  std::string block;
  block.reserve(kBlock + 4096);
  for (const std::string_view l : lines) {
    block.append(l);
    block.append("\r\n");
    if (block.size() >= kBlock) {
      out.write(EncodeCp932(block));
      block.clear();
    }
  }
  if (!block.empty()) out.write(EncodeCp932(block));
  out.commit();
  return target;
}

namespace {

// Splits decoded text that arrives in pieces into lines (CR LF, lone CR, lone LF) and keeps
// the lines of 10 characters or more.
class CapLineCollector {
 public:
  explicit CapLineCollector(std::size_t expectedBytes) { lines_.reserve(expectedBytes / 48 + 1, expectedBytes); }

  void feed(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (n == 0) return;
    if (skipLf_) {
      skipLf_ = false;
      if (text[0] == '\n') i = 1;
    }
    const char* data = text.data();
    while (i < n) {
      std::size_t j = i;
      while (j < n && data[j] != '\r' && data[j] != '\n') ++j;
      if (j == n) {
        partial_.append(data + i, n - i);
        return;
      }
      if (partial_.empty()) {
        keep(text.substr(i, j - i));
      } else {
        partial_.append(data + i, j - i);
        keep(partial_);
        partial_.clear();
      }
      if (data[j] == '\r') {
        if (j + 1 < n) {
          if (data[j + 1] == '\n') ++j;
        } else {
          skipLf_ = true;  // the LF of this CR LF may open the next piece
        }
      }
      i = j + 1;
    }
  }

  LineStore finish() {
    if (!partial_.empty()) keep(partial_);
    partial_.clear();
    return std::move(lines_);
  }

 private:
  void keep(std::string_view line) {
    // Lines shorter than 10 characters are dropped; 40 bytes always hold 10 characters.
    if (line.size() >= 40 || CountChars(line) >= 10) lines_.push_back(line);
  }

  LineStore lines_;
  std::string partial_;
  bool skipLf_ = false;
};

bool HasUnicodeBom(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
         bytes.substr(0, 2) == "\xFE\xFF";
}

constexpr std::size_t kDecodePiece = 1 << 20;

}  // namespace

LineStore ParseCapText(std::string_view fileBytes) {
  CapLineCollector collector(fileBytes.size());
  if (HasUnicodeBom(fileBytes)) {
    collector.feed(DecodeTextFile(fileBytes));
    return collector.finish();
  }
  // Code page 932 is decoded piece by piece into one reused buffer, so the whole decoded
  // text never exists at once.
  const std::size_t piece = std::min(kDecodePiece, fileBytes.size());
  std::unique_ptr<char[]> buffer(new char[4 * piece + 8]);
  std::size_t pos = 0;
  while (pos < fileBytes.size()) {
    const std::size_t len = std::min(kDecodePiece, fileBytes.size() - pos);
    const bool final = pos + len == fileBytes.size();
    std::size_t written = 0;
    // A lead byte held back at the end of a piece starts the next one (a piece that is not
    // the last has at least two bytes, so every step moves on).
    const std::size_t used = DecodeCp932Chunk(fileBytes.substr(pos, len), final, buffer.get(), written);
    collector.feed(std::string_view(buffer.get(), written));
    pos += used;
  }
  return collector.finish();
}

LineStore ReadCapFile(const std::string& path) {
  return ParseCapText(ReadWholeFile(path));
}

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// scanf "%d": leading white space, optional sign, at least one digit; must fit an int.
bool ScanInt(std::string_view s, std::size_t& i, long long& out) {
  while (i < s.size() && IsCSpace(s[i])) ++i;
  std::size_t j = i;
  bool negative = false;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
    negative = s[j] == '-';
    ++j;
  }
  const std::size_t digitsStart = j;
  long long v = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
    v = v * 10 + (s[j] - '0');
    if (v > 2147483648LL) return false;
    ++j;
  }
  if (j == digitsStart) return false;
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = v;
  i = j;
  return true;
}

// scanf "%*c": exactly one character of any value (a whole UTF-8 character).
bool SkipChar(std::string_view s, std::size_t& i) {
  if (i >= s.size()) return false;
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return true;
}

constexpr std::size_t kLegacyFieldChars = 600;

// One line of the legacy form "%d:%d:%d:%d:%d%*c%[^:]:%d%*c%[^\n]" converted to a capture
// record; false when the line does not match or a text field is longer than 600 characters.
bool ConvertLegacyLine(std::string_view s, std::string& out) {
  long long f[5];
  std::size_t i = 0;
  for (int k = 0; k < 5; ++k) {
    if (!ScanInt(s, i, f[k])) return false;
    if (k < 4) {
      if (i >= s.size() || s[i] != ':') return false;
      ++i;
    }
  }
  if (!SkipChar(s, i)) return false;
  const std::size_t addrStart = i;
  while (i < s.size() && s[i] != ':') ++i;
  const std::string_view address = s.substr(addrStart, i - addrStart);
  if (address.empty() || CountChars(address) > kLegacyFieldChars) return false;
  if (i >= s.size()) return false;
  ++i;  // ':'
  long long port;
  if (!ScanInt(s, i, port)) return false;
  if (!SkipChar(s, i)) return false;
  const std::string_view payload = s.substr(i);
  if (payload.empty() || CountChars(payload) > kLegacyFieldChars) return false;

  const double t = static_cast<double>(f[0]) * 86400 + static_cast<double>(f[1]) * 3600 +
                   static_cast<double>(f[2]) * 60 + static_cast<double>(f[3]) +
                   static_cast<double>(f[4]) * 0.001;
  out = FormatFixed(t, 0, 6);
  out.push_back(',');
  out.append(address);
  out.push_back(',');
  out.append(std::to_string(port));
  out.push_back(',');
  for (char c : payload) {
    if (c == ',') {
      out.append("@[CM]@");
    } else {
      out.push_back(c);
    }
  }
  return true;
}

}  // namespace

LineStore ParseLegacyLogText(std::string_view fileBytes) {
  const std::string text = DecodeTextFile(fileBytes);
  LineStore lines;
  std::string converted;
  ForEachLine(text, [&](std::string_view l) {
    if (l.size() < 11 || CountChars(l) < 11) return;
    if (ConvertLegacyLine(l, converted)) lines.push_back(converted);
  });
  return lines;
}

LineStore ReadLegacyLogFile(const std::string& path) {
  return ParseLegacyLogText(ReadWholeFile(path));
}

bool UsesLegacyReader(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return false;
  return path.compare(dot, std::string::npos, ".log") == 0;
}

LineStore ReadLogFile(const std::string& path) {
  return UsesLegacyReader(path) ? ReadLegacyLogFile(path) : ReadCapFile(path);
}

std::string AutoSaveFileName(const std::string& dataFolder, const std::tm& localTime) {
  char name[32];
  std::strftime(name, sizeof name, "%y%m%d_%H%M%S.cap", &localTime);
  return dataFolder + "/" + name;
}

// ---- Captions ---------------------------------------------------------------------------

std::string CaptionCleared() { return kAppTitle; }
std::string CaptionUntitled() { return std::string(kAppTitle) + " - (" + kUntitled + ")"; }
std::string CaptionForPath(const std::string& path) { return std::string(kAppTitle) + " - " + path; }

}  // namespace scriv
