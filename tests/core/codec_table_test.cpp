// The whole code page 932 table, as one digest that both builds must give: the Linux build's
// tables come from glibc iconv, the Windows build's from the Windows code page functions, and
// a recording converts to the same bytes on either only when the two agree everywhere.
//
// To find where two builds differ, set SCRIV_CP932_DUMP to a file name: the test writes one
// line per code there (diff the two files).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/codec.h"

namespace scriv {
namespace {

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

struct Digest {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  void add(std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    h = (h ^ 0xFF) * 0x100000001b3ULL;  // separator
  }
};

TEST(Cp932Table, WholeTableGivesTheSameDigestOnEveryBuild) {
  const char* dumpPath = std::getenv("SCRIV_CP932_DUMP");
  std::ofstream dump;
  if (dumpPath != nullptr) dump.open(dumpPath, std::ios::binary);
  Digest decode, encode;
  auto decodeOne = [&](const std::string& in) {
    const std::string out = DecodeCp932(in);
    decode.add(out);
    if (dump) dump << "D " << Hex(in) << " " << Hex(out) << "\n";
  };
  for (int b = 0; b < 256; ++b) decodeOne(std::string(1, static_cast<char>(b)));
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 0; trail < 256; ++trail)
      decodeOne(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::size_t bad = 0;
    const std::string out = EncodeCp932(Utf8(cp), &bad);
    encode.add(out + std::to_string(bad));
    if (dump) dump << "E " << std::hex << static_cast<unsigned>(cp) << " " << Hex(out) << "\n";
  }
  // Computed once from glibc iconv's "CP932" (the Linux build).
  EXPECT_EQ(decode.h, 0xbd01a33a968f05ddULL) << std::hex << decode.h;
  EXPECT_EQ(encode.h, 0xfb315e56a9876cc4ULL) << std::hex << encode.h;
}

}  // namespace
}  // namespace scriv
