#pragma once
// Kana readings of typed text (MeCab with the IPA dictionary, hiragana out) and the reading
// records that intake writes into the capture log.
#include <string>
#include <string_view>

namespace scriv {

// The reading of text in hiragana: katakana readings are converted, words MeCab has no
// reading for keep their own characters, and white space and line breaks are kept as they
// are. Results are cached. Returns an empty text when MeCab or its dictionary is not
// available. Safe to call from any thread.
std::string GetReading(std::string_view text);

// Whether MeCab could be started (the first call starts it).
bool ReadingAvailable();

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
