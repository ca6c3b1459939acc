#pragma once
// Kana readings of typed text: MeCab with the IPA dictionary, hiragana out. The default reading
// function of the recorder's participation and of the analysis of a file; it is its own
// library (scriv_reading), so that only what needs readings links MeCab.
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

}  // namespace scriv
