#pragma once
// The reading records that intake writes into the capture log. The readings themselves come
// from a function the domain is given; MeCab's is core/mecab_reading.h.
#include <string>
#include <string_view>

namespace scriv {

// Katakana (U+30A1..U+30F6) to hiragana; every other character unchanged.
std::string KatakanaToHiragana(std::string_view text);

// The payload of a reading record: the text with every "=" replaced by "＝", "=", and the
// reading, escaped with EscapePayload so that a line break stays inside its record.
std::string BuildReadingPayload(std::string_view text, std::string_view reading);

// The one reader of a reading record's payload (still escaped, as ParseCaptureRecord gives
// it): unescapes, then splits at the first "=". Payloads written without escaping read the
// same. Returns false when there is no "=".
bool SplitReadingPayload(std::string_view payload, std::string& text, std::string& reading);

}  // namespace scriv
