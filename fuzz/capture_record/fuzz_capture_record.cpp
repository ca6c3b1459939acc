// Capture-record readers and the code page 932 codec on arbitrary bytes. Besides crashes it
// checks the properties the rest of the program relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cap_file.h"
#include "core/record_text.h"
#include "core/codec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsValidUtf8(std::string_view s) { return scriv::SanitizeUtf8(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size == 0) return 0;
  const unsigned mode = data[0] % 4;
  const std::string_view rest = bytes.substr(1);

  switch (mode) {
    case 0: {  // one record line, read as UTF-8 text
      const std::string line = scriv::SanitizeUtf8(rest);
      double t = -1;
      std::string source = "s", payload = "p";
      int port = -2;
      try {
        if (scriv::ParseCaptureRecord(line, t, source, port, payload)) {
          // The fields joined again give the line back, apart from the time's spelling.
          const std::size_t c1 = line.find(',');
          Check(line.substr(c1 + 1) ==
                source + "," + line.substr(line.find(',', c1 + 1) + 1, std::string::npos));
          Check(line.ends_with(payload));
        } else {
          Check(t == -1 && source == "s" && port == -2 && payload == "p");
        }
      } catch (const scriv::ConversionError&) {
        Check(t == -1 && source == "s" && port == -2 && payload == "p");
      }
      // Escaping round-trips and leaves no separator behind.
      const std::string escaped = scriv::EscapePayload(line);
      Check(escaped.find_first_of(",\r\n") == std::string::npos);
      // Marker texts are not protected: a line holding "@" or a marker's body ("\n[YEN],"
      // escapes to "@[CR]@[YEN]@[CM]@", which holds "@[YEN]@") need not come back.
      bool plain = line.find('@') == std::string::npos;
      for (const char* body : {"[YEN]", "[CR]", "[LF]", "[CM]"}) {
        if (line.find(body) != std::string::npos) plain = false;
      }
      if (plain) Check(scriv::UnescapePayload(escaped) == line);
      break;
    }
    case 1: {  // a .cap file
      for (const std::string_view l : scriv::ParseCapText(rest)) {
        Check(IsValidUtf8(l));
        Check(l.find_first_of("\r\n") == std::string::npos);
      }
      break;
    }
    case 2: {  // a legacy .log file
      for (const std::string_view l : scriv::ParseLegacyLogText(rest)) {
        Check(IsValidUtf8(l));
        double t = 0;
        std::string source, payload;
        int port = 0;
        Check(scriv::ParseCaptureRecord(l, t, source, port, payload));
      }
      break;
    }
    default: {  // the codec
      const std::string text = scriv::DecodeCp932(rest);
      Check(IsValidUtf8(text));
      // Text that came from CP932 encodes back without loss of meaning.
      std::size_t bad = 0;
      const std::string again = scriv::EncodeCp932(text, &bad);
      if (bad == 0) Check(scriv::DecodeCp932(again) == text);
      Check(IsValidUtf8(scriv::DecodeTextFile(rest)));
      Check(IsValidUtf8(scriv::DecodeUtf16(rest, data[0] & 4)));
      const std::string time = scriv::FormatTimeText(static_cast<double>(size) / 7.0e5);
      Check(!time.empty());
      break;
    }
  }
  return 0;
}
