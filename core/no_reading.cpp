// Kana readings where the build has no reading source: always empty, which the recorder and
// the analysis accept.
#include "core/mecab_reading.h"

namespace scriv {

std::string GetReading(std::string_view) { return {}; }

bool ReadingAvailable() { return false; }

}  // namespace scriv
