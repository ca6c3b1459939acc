#include "core/codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace scriv {
namespace {

// Converts with glibc iconv; nullopt-like empty result plus ok=false when iconv refuses.
std::string Iconv(const char* to, const char* from, std::string_view in, bool& ok) {
  iconv_t cd = iconv_open(to, from);
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  std::size_t il = in.size(), ol = out.size();
  ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Cp932Codec, KnownCharactersMapBothWays) {
  struct Case {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"\\", "\x5C"},          {"~", "\x7E"},          {"abc", "abc"},
      {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
      {"①", "\x87\x40"},       {"Ⅰ", "\x87\x54"},      {"㈱", "\x87\x8A"},
      {"髙", "\xFB\xFC"},      {"纊", "\xFA\x5C"},     {"ｱｶﾞ", "\xB1\xB6\xDE"},
      {"ⅰ", "\xFA\x40"},       {"　", "\x81\x40"},
  };
  for (const auto& c : cases) {
    std::size_t bad = 99;
    EXPECT_EQ(EncodeCp932(c.utf8, &bad), c.cp932) << c.utf8;
    EXPECT_EQ(bad, 0u) << c.utf8;
    EXPECT_EQ(DecodeCp932(c.cp932), c.utf8) << c.utf8;
  }
}

TEST(Cp932Codec, DuplicateByteFormsDecodeAndEncodeAsIconvDoes) {
  // NEC-selected IBM extension row ED decodes to the same character as the IBM row FA-FC;
  // encoding takes iconv's choice.
  EXPECT_EQ(DecodeCp932("\xED\x40"), "纊");
  EXPECT_EQ(EncodeCp932(DecodeCp932("\xED\x40")), "\xFA\x5C");
  // One-way forms iconv accepts when encoding.
  for (const char* s : {"¥", "‾", "―", "〜"}) {
    bool ok = false;
    const std::string expected = Iconv("CP932", "UTF-8", s, ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_EQ(EncodeCp932(s), expected) << s;
  }
}

TEST(Cp932Codec, EveryByteAndPairDecodesAsIconv) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    bool ok = false;
    const std::string ref = Iconv("UTF-8", "CP932", in, ok);
    if (ok) EXPECT_EQ(DecodeCp932(in), ref) << b;
    else EXPECT_EQ(DecodeCp932(in), kFffd) << b;
  }
  int pairs = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      bool ok = false;
      const std::string ref = Iconv("UTF-8", "CP932", in, ok);
      if (!ok) continue;
      ++pairs;
      ASSERT_EQ(DecodeCp932(in), ref) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(pairs, 7000);
}

TEST(Cp932Codec, EveryBmpCharacterEncodesAsIconv) {
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8), 0, 0};
    bool ok = false;
    const std::string ref = Iconv("CP932", "UTF-32LE", std::string_view(in, 4), ok);
    bool ok8 = false;
    const std::string utf8 = Iconv("UTF-8", "UTF-32LE", std::string_view(in, 4), ok8);
    ASSERT_TRUE(ok8);
    std::size_t bad = 0;
    const std::string got = EncodeCp932(utf8, &bad);
    if (ok) {
      ASSERT_EQ(got, ref) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(bad, 0u);
    } else {
      ASSERT_EQ(got, "?") << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(bad, 1u);
    }
  }
}

TEST(Cp932Codec, BadBytesBecomeReplacementWithoutEatingNeighbours) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x80", kFffd},
      {"a\x81", "a" + kFffd},                    // lead at the end
      {"\x81\n", kFffd + "\n"},                  // a break is never a trail byte
      {"\x81,x", kFffd + ",x"},
      {"\x85\x40z", kFffd + "z"},                // unassigned pair: one replacement
      {"\xFD\xFE\xFF", kFffd + kFffd + kFffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL kept
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCp932(c.in), c.out);
}

TEST(Cp932Codec, UnmappableAndMalformedInputCountedAsQuestionMarks) {
  std::size_t bad = 0;
  EXPECT_EQ(EncodeCp932("a😀b한", &bad), "a?b?");
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(EncodeCp932("x\xFFy\xE3\x81", &bad), "x?y?");  // stray byte, truncated sequence
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(EncodeCp932(std::string("\0z", 2), &bad), std::string("\0z", 2));
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(EncodeCp932("\xED\xA0\x80", &bad), "???");  // encoded surrogate: malformed
}

TEST(TextDecoding, Utf16AndSanitizeAndFileBom) {
  // "a", U+1F600 as a surrogate pair, a lone low surrogate, "日".
  const std::string le("a\0\x3D\xD8\x00\xDE\x00\xDC\xE5\x65", 10);
  EXPECT_EQ(DecodeUtf16(le, false), "a😀" + kFffd + "日");
  const std::string be("\0a\xD8\x3D\xDE\x00\xD8\x00", 8);  // ends with an unpaired high
  EXPECT_EQ(DecodeUtf16(be, true), "a😀" + kFffd);
  EXPECT_EQ(DecodeUtf16(std::string("a\0b", 3), false), "a" + kFffd);  // odd length

  EXPECT_EQ(SanitizeUtf8("ok日\xC3(\xF0\x9F\x98"), "ok日" + kFffd + "(" + kFffd);

  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF日本"), "日本");
  EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE\xE5\x65", 4)), "日");
  EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF\x65\xE5", 4)), "日");
  EXPECT_EQ(DecodeTextFile("\x93\xFA"), "日");
  EXPECT_EQ(DecodeTextFile(""), "");
}

}  // namespace
}  // namespace scriv
