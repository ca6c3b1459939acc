// Code page 932 conversion by table lookup. The tables are filled once from the platform's
// converter (core/codec_platform.h: glibc iconv "CP932" on Linux, which is the reference for
// every mapping, including the NEC and IBM extension rows and the characters that have several
// byte forms; the code page functions of Windows give the same tables).
//
// Decoding is one-to-one so that bytes survive a round trip: a code whose character iconv
// encodes to other bytes (NEC row 13 against JIS row 2, the NEC-selected IBM extensions
// against the IBM extensions) decodes to U+100000 + code, and bytes without meaning decode to
// U+100000 + code (a pair) or U+10FF00 + byte (one byte). Encoding maps those code points
// back to the same bytes.
#include "core/codec.h"
#include "core/byte_scan.h"
#include "core/codec_platform.h"
#include "core/text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace scriv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Escapes: U+100000 + a two-byte code, U+10FF00 + one byte (0xFF is never a lead byte, so
// the two ranges do not meet).
constexpr std::uint32_t kPairEscape = 0x100000;
constexpr std::uint32_t kByteEscape = 0x10FF00;
constexpr std::uint32_t kInvalid = kCp932Invalid;
constexpr std::uint32_t kLead = kCp932Lead;

struct Cp932Tables : Cp932Mapping {
  // What the decoder writes, as UTF-8 packed byte 0 in bits 0-7 up to byte 3 in bits 24-31
  // (the length follows from byte 0): the character, or its escape when the bytes are not
  // the character's own form. singleUtf8 is unused for lead bytes; in pairUtf8, 0 marks a
  // pair whose second byte cannot be a trail byte (the lead then stands alone).
  std::array<std::uint32_t, 256> singleUtf8{};
  std::vector<std::uint32_t> pairUtf8 = std::vector<std::uint32_t>(256 * 256, 0);
  bool asciiIdentity = true;
};

std::uint32_t PackUtf8(std::uint32_t cp) {
  if (cp < 0x80) return cp;
  if (cp < 0x800) return (0x80 | (cp & 0x3F)) << 8 | (0xC0 | (cp >> 6));
  if (cp < 0x10000) {
    return (0x80 | (cp & 0x3F)) << 16 | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0xE0 | (cp >> 12));
  }
  return (0x80 | (cp & 0x3F)) << 24 | (0x80 | ((cp >> 6) & 0x3F)) << 16 |
         (0x80 | ((cp >> 12) & 0x3F)) << 8 | (0xF0 | (cp >> 18));
}

// Length of a UTF-8 sequence by its first byte (high nibble).
constexpr unsigned char kUtf8Length[16] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 3, 4};

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

void BuildTables(Cp932Tables& t) {
  LoadCp932Mapping(t);
  for (std::uint32_t cp = 0; cp < 0x100; ++cp) {
    if (cp < 0x80 && t.single[cp] != cp) t.asciiIdentity = false;
    if (cp != 0 && cp < 0x80 && t.encode[cp] != cp) t.asciiIdentity = false;
  }

  // The decoder's output: a character only where it encodes back to the same bytes.
  for (int b = 0; b < 256; ++b) {
    const std::uint32_t cp = t.single[b];
    if (cp == kLead) continue;
    const bool own = cp == 0 || (cp < 0x10000 && t.encode[cp] == b);
    t.singleUtf8[b] = PackUtf8(own ? cp : kByteEscape + static_cast<std::uint32_t>(b));
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (t.single[lead] != kLead) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const int code = lead * 256 + trail;
      const char16_t cp = t.pair[code];
      if (cp != 0 && t.encode[cp] == code) {
        t.pairUtf8[code] = PackUtf8(cp);
      } else if (cp != 0 || IsTrailByte(static_cast<unsigned char>(trail))) {
        t.pairUtf8[code] = PackUtf8(kPairEscape + static_cast<std::uint32_t>(code));
      }
    }
  }
}

const Cp932Tables& Tables() {
  static std::once_flag once;
  static std::unique_ptr<Cp932Tables> tables;
  std::call_once(once, [] {
    auto t = std::make_unique<Cp932Tables>();
    BuildTables(*t);
    tables = std::move(t);
  });
  return *tables;
}

// Reads one UTF-8 character at s[i] and advances i. A malformed sequence yields kInvalid and
// skips its maximal valid prefix (at least one byte), so each bad sequence counts once.
std::uint32_t NextUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  std::uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kInvalid;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      return kInvalid;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) {
      i = j;
      return kInvalid;
    }
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

}  // namespace

void PrepareCp932() { Tables(); }

std::size_t DecodeCp932Chunk(std::string_view bytes, bool final, char* out, std::size_t& written) {
  const Cp932Tables& t = Tables();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  char* o = out;
  std::size_t i = 0;
  auto put = [&o](std::uint32_t packed) {
    o[0] = static_cast<char>(packed & 0xFF);
    o[1] = static_cast<char>((packed >> 8) & 0xFF);
    o[2] = static_cast<char>((packed >> 16) & 0xFF);
    o[3] = static_cast<char>(packed >> 24);
    o += kUtf8Length[(packed & 0xFF) >> 4];
  };
  while (i < n) {
    const unsigned char b = in[i];
    if (b < 0x80 && t.asciiIdentity) {
      // A run of ASCII is copied as it is (out has room for n - i bytes more at least).
      const std::size_t end = byte_scan::CopyAscii(bytes.data(), i, n, o);
      o += end - i;
      i = end;
      continue;
    }
    if (t.single[b] != kLead) {
      put(t.singleUtf8[b]);
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      if (!final) break;  // the trail byte comes with the next piece
      put(PackUtf8(kByteEscape + b));
      ++i;
      continue;
    }
    const std::uint32_t packed = t.pairUtf8[b * 256 + in[i + 1]];
    if (packed != 0) {
      put(packed);
      i += 2;
      continue;
    }
    // The second byte cannot be a trail byte: only the lead is bad and the next byte stands
    // alone (so a broken lead never swallows a line break or a comma).
    put(PackUtf8(kByteEscape + b));
    ++i;
  }
  written = static_cast<std::size_t>(o - out);
  return i;
}

std::string DecodeCp932(std::string_view bytes) {
  std::string out(bytes.size() * 4 + 4, '\0');
  std::size_t written = 0;
  DecodeCp932Chunk(bytes, true, out.data(), written);
  out.resize(written);
  return out;
}

std::string EncodeCp932(std::string_view utf8, std::size_t* unmappable) {
  const Cp932Tables& t = Tables();
  std::string out;
  out.reserve(utf8.size());
  std::size_t bad = 0;
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    if (t.asciiIdentity) {
      std::size_t j = i;
      while (j < n && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
      if (j != i) {
        out.append(utf8.data() + i, j - i);
        i = j;
        if (i == n) break;
      }
    }
    const std::uint32_t cp = NextUtf8(utf8, i);
    if (cp == 0) {
      out.push_back('\0');
      continue;
    }
    std::uint16_t e = 0;
    if (cp < 0x10000) {
      e = t.encode[cp];
    } else if (cp >= kByteEscape && cp != kInvalid) {
      out.push_back(static_cast<char>(cp & 0xFF));
      continue;
    } else if (cp >= kPairEscape + 0x100 && cp != kInvalid) {
      e = static_cast<std::uint16_t>(cp - kPairEscape);
    }
    if (e == 0) {
      out.push_back('?');
      ++bad;
    } else if (e < 0x100) {
      out.push_back(static_cast<char>(e));
    } else {
      out.push_back(static_cast<char>(e >> 8));
      out.push_back(static_cast<char>(e & 0xFF));
    }
  }
  if (unmappable) *unmappable = bad;
  return out;
}

char32_t DisplayCodePoint(char32_t cp) {
  if (cp < kPairEscape || cp > 0x10FFFF) return cp;
  const Cp932Tables& t = Tables();
  if (cp >= kByteEscape) {
    const std::uint32_t c = t.single[cp & 0xFF];
    return c != kLead && c != kInvalid && c < 0x10000 ? static_cast<char32_t>(c) : kReplacement;
  }
  const char16_t c = t.pair[cp - kPairEscape];
  return c != 0 ? c : kReplacement;
}

std::string DisplayText(std::string_view utf8) {
  // Every escape begins with the byte F4 (U+100000..U+10FFFF), which no other character has.
  std::size_t next = utf8.find('\xF4');
  if (next == std::string_view::npos) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::size_t last = 0;
  while (next != std::string_view::npos) {
    std::size_t i = next;
    const std::uint32_t cp = NextUtf8(utf8, i);
    if (cp != kInvalid && cp >= kPairEscape) {
      out.append(utf8.data() + last, next - last);
      AppendUtf8(out, DisplayCodePoint(cp));
      last = i;
    }
    next = utf8.find('\xF4', i);
  }
  out.append(utf8.data() + last, utf8.size() - last);
  return out;
}

std::size_t CountUndecodedBytes(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t pos = utf8.find('\xF4'); pos != std::string_view::npos;
       pos = utf8.find('\xF4', pos)) {
    const std::uint32_t cp = NextUtf8(utf8, pos);
    if (cp != kInvalid && cp >= kPairEscape && DisplayCodePoint(cp) == kReplacement) ++n;
  }
  return n;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
  };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        char32_t v = unit(k + 1);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          ++k;
          continue;
        }
      }
      AppendUtf8(out, kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);  // a dangling half unit
  return out;
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    const std::uint32_t cp = NextUtf8(bytes, i);
    if (cp == kInvalid) {
      AppendUtf8(out, kReplacement);
    } else {
      out.append(bytes.data() + start, i - start);
    }
  }
  return out;
}

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return SanitizeUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
    return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
    return DecodeUtf16(bytes.substr(2), true);
  return DecodeCp932(bytes);
}

}  // namespace scriv
