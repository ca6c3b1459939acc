#include "core/codec.h"

#include <gtest/gtest.h>

// The comparisons with glibc iconv run where it exists; the Windows build checks its table
// against iconv's through the digest of codec_table_test.cpp.
#if __has_include(<iconv.h>)
#include <iconv.h>
#define SCRIV_HAVE_ICONV 1
#endif

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

namespace scriv {
namespace {

#ifdef SCRIV_HAVE_ICONV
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

#endif

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Cp932Codec, KnownCharactersMapBothWays) {
  struct Case {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"\\", "\x5C"},     {"~", "\x7E"},
      {"abc", "abc"},     {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
      {"①", "\x87\x40"},  {"Ⅰ", "\x87\x54"},
      {"㈱", "\x87\x8A"}, {"髙", "\xFB\xFC"},
      {"纊", "\xFA\x5C"}, {"ｱｶﾞ", "\xB1\xB6\xDE"},
      {"ⅰ", "\xFA\x40"},  {"　", "\x81\x40"},
  };
  for (const auto& c : cases) {
    std::size_t bad = 99;
    EXPECT_EQ(EncodeCp932(c.utf8, &bad), c.cp932) << c.utf8;
    EXPECT_EQ(bad, 0u) << c.utf8;
    EXPECT_EQ(DecodeCp932(c.cp932), c.utf8) << c.utf8;
  }
}

TEST(Cp932Codec, DuplicateByteFormsKeepTheirBytesAndShowTheirCharacter) {
  // NEC row 13, the NEC-selected IBM extensions and the IBM extensions share characters;
  // text typed by a person encodes as iconv does, recorded bytes come back unchanged.
  struct Case {
    const char* cp932;
    const char* shown;
    const char* typed;  // iconv's form of the character
  } cases[] = {
      {"\xEE\xE0", "髙", "\xFB\xFC"}, {"\xED\x95", "﨑", "\xFA\xB1"}, {"\x87\x90", "≒", "\x81\xE0"},
      {"\xED\x40", "纊", "\xFA\x5C"}, {"\xEE\xEF", "ⅰ", "\xFA\x40"},
  };
  for (const auto& c : cases) {
    const std::string decoded = DecodeCp932(c.cp932);
    EXPECT_EQ(EncodeCp932(decoded), c.cp932) << c.shown;
    EXPECT_EQ(DisplayText(decoded), c.shown);
    EXPECT_EQ(EncodeCp932(c.shown), c.typed) << c.shown;
    EXPECT_EQ(DecodeCp932(c.typed), c.shown);
  }
  // The escape is U+100000 + the code.
  EXPECT_EQ(DecodeCp932("\xEE\xE0"), "\xF4\x8E\xBB\xA0");  // U+10EEE0
#ifdef SCRIV_HAVE_ICONV
  // One-way forms iconv accepts when encoding.
  for (const char* s : {"¥", "‾", "―", "〜"}) {
    bool ok = false;
    const std::string expected = Iconv("CP932", "UTF-8", s, ok);
    ASSERT_TRUE(ok) << s;
    EXPECT_EQ(EncodeCp932(s), expected) << s;
  }
#endif
}

#ifdef SCRIV_HAVE_ICONV
// What a person sees of every byte and every pair is what iconv decodes (U+FFFD where iconv
// refuses), and encoding the decoded text gives back the very bytes.
TEST(Cp932Codec, EveryByteAndPairShowsAsIconvAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    bool ok = false;
    const std::string ref = Iconv("UTF-8", "CP932", in, ok);
    const std::string decoded = DecodeCp932(in);
    EXPECT_EQ(DisplayText(decoded), ok ? ref : kFffd) << b;
    EXPECT_EQ(EncodeCp932(decoded), in) << b;
  }
  int pairs = 0, escaped = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
      bool ok = false;
      const std::string ref = Iconv("UTF-8", "CP932", in, ok);
      const std::string decoded = DecodeCp932(in);
      ASSERT_EQ(EncodeCp932(decoded), in) << std::hex << lead << " " << trail;
      if (!ok) continue;
      ++pairs;
      ASSERT_EQ(DisplayText(decoded), ref) << std::hex << lead << " " << trail;
      if (decoded != ref) {
        ++escaped;
        bool ok2 = false;
        ASSERT_NE(Iconv("CP932", "UTF-8", ref, ok2), in) << std::hex << lead << " " << trail;
      }
    }
  }
  EXPECT_GT(pairs, 7000);
  EXPECT_GT(escaped, 300);  // NEC row 13 duplicates and the NEC-selected IBM rows ED, EE
}

#endif

TEST(Cp932Codec, ChunkedDecodingEqualsWholeAndRoundTrips) {
  // Every sort of byte, split at every position: a lead held back at a piece's end decodes
  // as in the whole text.
  const std::string text = "a\x93\xFA\xEE\xE0\x87\x90\x81\x0A\x85\x40\x80\xFF\xED\x95,\x82";
  const std::string whole = DecodeCp932(text);
  EXPECT_EQ(EncodeCp932(whole), text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string out;
    std::string buf(4 * text.size() + 4, '\0');
    std::size_t written = 0;
    const std::size_t used =
        DecodeCp932Chunk(std::string_view(text).substr(0, cut), false, buf.data(), written);
    out.append(buf.data(), written);
    DecodeCp932Chunk(std::string_view(text).substr(used), true, buf.data(), written);
    out.append(buf.data(), written);
    EXPECT_EQ(out, whole) << cut;
  }
}

TEST(Cp932Codec, AsciiRunsDecodeAsByteByByte) {
  // Runs of ASCII are copied many bytes at a time; pieces shorter than that take the byte
  // path, which the whole text must equal: high bytes at every offset of a run, runs of
  // every length up to beyond two blocks, and a lead byte at a run's end.
  std::mt19937 rng(5);
  const std::string high[] = {"\x93\xFA", "\x82", "\x80", "\xFF", "\xB1", "\xEE\xE0", "\x81\x5C"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    while (text.size() < 200) {
      const std::size_t run = rng() % 40;
      for (std::size_t k = 0; k < run; ++k) text.push_back(static_cast<char>(rng() % 0x80));
      text += high[rng() % std::size(high)];
    }
    if (round % 2) text.resize(text.size() - rng() % 20);
    std::string pieces;
    std::string buf(4 * 15 + 4, '\0');
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t len = std::min<std::size_t>(2 + rng() % 14, text.size() - pos);
      const bool final = pos + len == text.size();
      std::size_t written = 0;
      pos += DecodeCp932Chunk(std::string_view(text).substr(pos, len), final, buf.data(), written);
      pieces.append(buf.data(), written);
    }
    ASSERT_EQ(DecodeCp932(text), pieces) << round;
  }
}

#ifdef SCRIV_HAVE_ICONV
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

#endif

TEST(Cp932Codec, BadBytesShowAsReplacementWithoutEatingNeighbours) {
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"\x80", kFffd},
      {"a\x81", "a" + kFffd},    // lead at the end
      {"\x81\n", kFffd + "\n"},  // a break is never a trail byte
      {"\x81,x", kFffd + ",x"},
      {"\x85\x40z", kFffd + "z"},  // unassigned pair: one replacement
      {"\xFD\xFE\xFF", kFffd + kFffd + kFffd},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL kept
  };
  for (const auto& c : cases) {
    const std::string decoded = DecodeCp932(c.in);
    EXPECT_EQ(DisplayText(decoded), c.shown);
    EXPECT_EQ(EncodeCp932(decoded), c.in);
    std::size_t fffd = 0;
    for (std::size_t p = c.shown.find(kFffd); p != std::string::npos;
         p = c.shown.find(kFffd, p + 1))
      ++fffd;
    EXPECT_EQ(CountUndecodedBytes(decoded), fffd);
  }
  EXPECT_EQ(DecodeCp932("\x80"), "\xF4\x8F\xBE\x80");      // U+10FF80
  EXPECT_EQ(DecodeCp932("\x85\x40"), "\xF4\x88\x95\x80");  // U+108540
  EXPECT_EQ(DisplayText("plain 日本 text"), "plain 日本 text");
  EXPECT_EQ(DisplayText("\xF4\x8F"), "\xF4\x8F");  // a broken sequence is left alone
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
