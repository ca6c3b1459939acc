#pragma once
// Character counts as the analysis measures typed text: UTF-16 code units, optionally after
// mapping the text to its full-width form.
#include <cstddef>
#include <string>
#include <string_view>

namespace scriv {

// Full-width form of a text: ASCII 0x21..0x7E to U+FF01..U+FF5E, the blank to U+3000,
// half-width katakana and punctuation (U+FF61..U+FF9F) to their full-width letters, with a
// following voiced (U+FF9E) or semi-voiced (U+FF9F) mark joined into one letter where such a
// letter exists ("ｶﾞ" -> "ガ", "ﾊﾟ" -> "パ", "ｳﾞ" -> "ヴ"). Everything else is kept.
std::string ToFullWidth(std::string_view utf8);

// Length of a UTF-8 text in UTF-16 code units (a character outside the BMP counts 2).
std::size_t Utf16Length(std::string_view utf8);

// The analysis character count: with fullWidth the length of ToFullWidth(text), otherwise the
// length of the text itself, both in UTF-16 code units.
std::size_t CountChars(std::string_view utf8, bool fullWidth);

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD. In all of these, the escape of a
// code page 932 code (see DecodeCp932) is the character it stands for.
std::u16string ToUtf16(std::string_view utf8);

}  // namespace scriv
