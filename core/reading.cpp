// The reading-record payload and katakana to hiragana.
#include "core/reading.h"

#include "core/record_text.h"
#include "core/text.h"

namespace scriv {

std::string KatakanaToHiragana(std::string_view text) {
  // U+30A1..U+30F6 are E3 82 A1..E3 83 B6; hiragana U+3041..U+3096 are 0x60 lower.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (b(i) == 0xE3 && i + 2 < text.size() && (b(i + 1) == 0x82 || b(i + 1) == 0x83)) {
      // The low six bits of the last two bytes fill the code point. カ is E3 82 AB, which gives
      // 0x3000 | 0x80 | 0x2B = U+30AB; less 0x60 it is U+304B, written back as E3 81 8B, か.
      unsigned cp = 0x3000u | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
      if (cp >= 0x30A1 && cp <= 0x30F6) {
        cp -= 0x60;
        out.push_back(static_cast<char>(0xE3));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string BuildReadingPayload(std::string_view text, std::string_view reading) {
  // The first "=" must be the separator, so none may remain in the text, while the reading may
  // contain some. Text "a=b" with reading "c" becomes "a＝b=c"; splitting it returns "a＝b", not the
  // original "a=b".
  std::string plain = ReplaceAll(text, "=", "＝");
  plain += '=';
  plain.append(reading);
  return EscapePayload(plain);
}

bool SplitReadingPayload(std::string_view payload, std::string& text, std::string& reading) {
  std::string plain = UnescapePayload(payload);
  std::size_t eq = plain.find('=');
  if (eq == std::string::npos) return false;
  text = plain.substr(0, eq);
  reading = plain.substr(eq + 1);
  return true;
}

}  // namespace scriv
