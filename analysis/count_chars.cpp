#include "analysis/count_chars.h"
#include "core/codec.h"
#include "core/text.h"

#include <cstdint>

namespace scriv {
namespace {

// Decodes one code point at s[i], advancing i; malformed input gives U+FFFD and one byte.
// The escape of a code page 932 code counts as the character it stands for.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (b0 >= 0xC2 && b0 < 0xE0) {
    const int c1 = cont(1);
    if (c1 >= 0) {
      i += 2;
      return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
    }
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
    if (c2 >= 0) {
      const char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
        i += 3;
        return cp;
      }
    }
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
    if (c3 >= 0) {
      const char32_t cp =
          (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        i += 4;
        return cp >= 0x100000 ? DisplayCodePoint(cp) : cp;
      }
    }
  }
  ++i;
  return 0xFFFD;
}

// Full-width letters of U+FF61..U+FF9F, in order.
constexpr char16_t kHalfKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
static_assert(sizeof(kHalfKana) / sizeof(kHalfKana[0]) == 0xFF9F - 0xFF61 + 1);

// The voiced letter of a full-width katakana, 0 when there is none.
char32_t Voiced(char32_t k) {
  if (k == U'ウ') return U'ヴ';
  if (k >= U'カ' && k <= U'チ' && (k - U'カ') % 2 == 0) return k + 1;  // カ キ ... チ
  if (k == U'ツ') return U'ヅ';
  if (k == U'テ' || k == U'ト') return k + 1;
  if (k >= U'ハ' && k <= U'ホ' && (k - U'ハ') % 3 == 0) return k + 1;
  return 0;
}
char32_t SemiVoiced(char32_t k) {
  if (k >= U'ハ' && k <= U'ホ' && (k - U'ハ') % 3 == 0) return k + 2;
  return 0;
}

}  // namespace

std::string ToFullWidth(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = NextCodePoint(s, i);
    if (cp == 0x20) {
      AppendUtf8(out, 0x3000);
    } else if (cp >= 0x21 && cp <= 0x7E) {
      AppendUtf8(out, cp - 0x21 + 0xFF01);
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      char32_t full = kHalfKana[cp - 0xFF61];
      if (i < s.size()) {
        std::size_t j = i;
        const char32_t mark = NextCodePoint(s, j);
        const char32_t joined = mark == 0xFF9E   ? Voiced(full)
                                : mark == 0xFF9F ? SemiVoiced(full)
                                                 : 0;
        if (joined != 0) {
          full = joined;
          i = j;
        }
      }
      AppendUtf8(out, full);
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) n += NextCodePoint(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::size_t CountChars(std::string_view utf8, bool fullWidth) {
  if (!fullWidth) return Utf16Length(utf8);
  // Utf16Length(ToFullWidth(utf8)) without the text: ToFullWidth writes one character for
  // each it reads (a half-width letter with its voiced mark as one), and every character it
  // writes reads back unchanged.
  std::size_t n = 0, i = 0;
  while (i < utf8.size()) {
    const char32_t cp = NextCodePoint(utf8, i);
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      if (i < utf8.size()) {
        std::size_t j = i;
        const char32_t mark = NextCodePoint(utf8, j);
        const char32_t full = kHalfKana[cp - 0xFF61];
        const char32_t joined = mark == 0xFF9E   ? Voiced(full)
                                : mark == 0xFF9F ? SemiVoiced(full)
                                                 : 0;
        if (joined != 0) i = j;
      }
      n += 1;
    } else {
      n += cp >= 0x10000 ? 2 : 1;  // the blank and ASCII become one full-width letter each
    }
  }
  return n;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = NextCodePoint(s, i);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace scriv
