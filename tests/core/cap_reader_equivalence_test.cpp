// The .cap reader splits code page 932 bytes into lines first and decodes each line on its own,
// reading the file in pieces; it must give exactly the lines and the read report of the reader
// that decoded the whole text first and split it afterwards.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/cap_file.h"
#include "core/checked_number.h"
#include "core/record_text.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using test::TempDir;
using test::WriteBytes;

void ExpectSameReport(const ReadReport& got, const ReadReport& want, const std::string& what) {
  EXPECT_EQ(got.encoding, want.encoding) << what;
  EXPECT_EQ(got.linesRead, want.linesRead) << what;
  EXPECT_EQ(got.recordsKept, want.recordsKept) << what;
  EXPECT_EQ(got.badLines, want.badLines) << what;
  EXPECT_EQ(got.firstBadLine, want.firstBadLine) << what;
  EXPECT_EQ(got.badReason, want.badReason) << what;
  EXPECT_EQ(got.linesSkipped, want.linesSkipped) << what;
  EXPECT_EQ(got.firstSkippedLine, want.firstSkippedLine) << what;
  EXPECT_EQ(got.skipReason, want.skipReason) << what;
  EXPECT_EQ(got.charsReplaced, want.charsReplaced) << what;
  EXPECT_EQ(got.firstReplacedLine, want.firstReplacedLine) << what;
}

// Every way in: the text parser, and the file reader with pieces of several sizes (small ones
// cut lines, double-byte characters and CR LF pairs), each with and without a report.
void ExpectSameAsReference(const std::string& bytes, const std::string& what) {
  ReadReport wantReport;
  const LineStore want = cap_detail::ParseCapTextByPieces(bytes, &wantReport);

  ReadReport report;
  EXPECT_EQ(ParseCapText(bytes, &report), want) << what;
  ExpectSameReport(report, wantReport, what + " (text)");
  EXPECT_EQ(ParseCapText(bytes), want) << what;

  TempDir dir;
  const std::string path = dir.file("x.cap");
  WriteBytes(path, bytes);
  for (const std::size_t chunk : {16u, 17u, 1000u, 256u << 10}) {
    const std::string where = what + " (pieces of " + std::to_string(chunk) + ")";
    ReadReport fileReport;
    ASSERT_EQ(cap_detail::ReadCapFileInChunks(path, &fileReport, chunk), want) << where;
    ExpectSameReport(fileReport, wantReport, where);
    EXPECT_EQ(cap_detail::ReadCapFileInChunks(path, nullptr, chunk), want) << where;
  }
  EXPECT_EQ(ReadCapFile(path), want) << what;
}

// Long enough that the file reader's first read (4096 bytes) leaves pieces to follow.
std::string Repeated(const std::string& s, std::size_t atLeast = 9000) {
  std::string out;
  while (out.size() < atLeast) out += s;
  return out;
}

TEST(CapReaderEquivalence, AwkwardInputs) {
  const std::string rec = "1.5,192.168.0.9,6721,";
  const std::string jp = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"CR LF", rec + "abcdefg\r\n" + rec + jp + "\r\n"},
      {"LF only", rec + "abcdefg\n" + rec + jp + "\n"},
      {"lone CR", rec + "abcdefg\r" + rec + jp + "\r"},
      {"no final break", rec + "abcdefg\r\n" + rec + jp},
      {"mixed breaks and empty lines", "\r\n\n\r\r\n" + rec + "a\n\r" + rec + "b\r\r\n\n"},
      {"only breaks", "\r\n\r\n\n\n\r\r"},
      {"short lines by characters", "0,1,2,3\r\n1,2,3," + jp + "\r\n123456789\r\n1234567890\r\n" +
                                        "\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\r\n"},
      {"invalid cp932", rec + "\x80\xa0\xfd\xfe\xff" + "\x81\x20" + "\xef\x7f" + "\r\n"},
      {"lead byte before a break", rec + "abc\x82\r\n" + rec + "abc\x82\n" + rec + "\x82"},
      {"NUL bytes", rec + std::string("a\0b\0c", 5) + "\r\n" + std::string(12, '\0') + "\r\n"},
      {"NEC and IBM duplicates", rec + "\xed\x40\xfa\x5c\x87\x90\xee\xe0\xfb\xfc\r\n"},
      {"bad time field", "x.5,192.168.0.9,6721,payload\r\n,,,,,,,,,,\r\n"},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + std::string("1.5,192.168.0.9,6721,日本\r\n")},
      {"UTF-16LE BOM", std::string("\xFF\xFE" "1\0,\0a\0,\0" "6\0" "7\0" "2\0" "1\0,\0x\0\r\0\n\0", 24)},
      {"long mixed", Repeated(rec + jp + "\xb1,x\r\n" + rec + "abc\r" + "\n\n" + rec + "\x82")},
      {"long ASCII", Repeated(rec + "abcdefghij\r\n")},
      {"long invalid", Repeated(rec + "\x80\xff\x82\r\n\r" + jp)},
      {"long no breaks", Repeated(jp + "a")},
  };
  for (const auto& c : cases) ExpectSameAsReference(c.bytes, c.name);
}

TEST(CapReaderEquivalence, RandomBytesFromAwkwardAlphabet) {
  // Bytes that matter to splitting and decoding, with record heads so that lines are kept.
  const std::vector<std::string> pieces = {
      "\r", "\n", "\r\n", std::string(1, '\0'), "\x81", "\x82", "\xe0", "\xfc", "\x40",
      "\x7f", "\x80", "\xa0", "\xb1", "\xfd", "\xff", "\xf4", ",", "a", "1.5,192.168.0.9,6721,",
      "\x93\xfa", "\x87\x40", "\xed\x40", "@[CM]@", "0123456789"};
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t size = round < 30 ? 200 : 9000;
    while (bytes.size() < size) bytes += pieces[rng() % pieces.size()];
    ExpectSameAsReference(bytes, "round " + std::to_string(round));
  }
}

TEST(CapReaderEquivalence, HighBytesAndBreaksAtEveryOffset) {
  // Lines are split and told ASCII or not many bytes at a time: lines of every length around
  // the block size, each ASCII or with one high byte somewhere, ending in every kind of break.
  std::mt19937 rng(3);
  const std::string breaks[] = {"\r\n", "\n", "\r", "\r\r\n"};
  const std::string high[] = {"\x93\xfa", "\x82", "\xf4", "\x80", "\x81\x5c"};
  for (int round = 0; round < 30; ++round) {
    std::string bytes;
    while (bytes.size() < 6000) {
      std::string line = "1.5,a,1,";
      const std::size_t length = rng() % 50;
      while (line.size() < length) line.push_back(static_cast<char>('a' + rng() % 26));
      if (rng() % 2) line.insert(rng() % (line.size() + 1), high[rng() % std::size(high)]);
      bytes += line + breaks[rng() % std::size(breaks)];
    }
    ExpectSameAsReference(bytes, "round " + std::to_string(round));
  }
}

TEST(CapReaderEquivalence, LongLineLeavesTheReportAsItWas) {
  TempDir dir;
  WriteBytes(dir.file("over.cap"), "1,192.168.0.9,6721,ok\r\n" +
                                       std::string(kMaxFileLineBytes + 1, 'x') + "\r\n");
  ReadReport report;
  report.linesRead = 99;
  try {
    ReadCapFile(dir.file("over.cap"), &report);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("over.cap") + ": 2行目が長すぎます（16 MiB を超えています）。");
  }
  EXPECT_EQ(report.linesRead, 99u);
}

// Time fields of up to 15 digits are read without from_chars; the value must be the same
// double, bit for bit.
TEST(RecordTimeField, ShortDecimalsReadExactlyAsFromChars) {
  std::mt19937_64 rng(11);
  std::vector<std::string> texts = {"0",        "-0",          "0.0037",          "12.5",
                                    "3601.0273413", "9999999.99999", "123456789012345", ".5",
                                    "5.",       "0.000000000000001", "000000000000012", "-7.25"};
  for (int k = 0; k < 20000; ++k) {
    const int digits = 1 + static_cast<int>(rng() % 15);
    std::string t;
    for (int d = 0; d < digits; ++d) t.push_back(static_cast<char>('0' + rng() % 10));
    t.insert(rng() % (t.size() + 1), ".");
    if (rng() % 4 == 0) t.insert(0, "-");
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double want = 0;
    const std::string unsignedText = t[0] == '-' ? t.substr(1) : t;
    std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), want);
    if (t[0] == '-') want = -want;
    if (!(want >= -1e7 && want <= 1e7)) continue;  // beyond the range a time may have
    double got = 1;
    std::string source, payload;
    int port = 0;
    ASSERT_TRUE(ParseCaptureRecord(t + ",a,1,x", got, source, port, payload)) << t;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
  }
}

// The field commas are found many bytes at a time: the fields must be those that finding
// one comma after another gives, with commas at every offset, also past the first blocks.
TEST(RecordLine, FieldsSplitAsCommaByComma) {
  std::mt19937 rng(13);
  for (int k = 0; k < 20000; ++k) {
    std::string line = "1";
    const std::size_t length = rng() % 70;
    while (line.size() < length) line.push_back(",,a \x82"[rng() % 5]);
    const std::string_view v(line);
    const std::size_t c1 = v.find(',');
    const std::size_t c2 = c1 == v.npos ? c1 : v.find(',', c1 + 1);
    const std::size_t c3 = c2 == v.npos ? c2 : v.find(',', c2 + 1);
    double time = -1;
    std::string_view source, payload;
    int port = -1;
    bool ok = false;
    try {
      ok = ParseCaptureRecordView(line, time, source, port, payload);
    } catch (const ConversionError&) {
      EXPECT_NE(v.substr(0, c1), "1") << line;
      EXPECT_FALSE(CheckCaptureRecord(line)) << line;
      continue;
    }
    ASSERT_EQ(ok, c3 != v.npos) << line;
    EXPECT_EQ(CheckCaptureRecord(line), ok) << line;
    if (!ok) continue;
    EXPECT_EQ(source, v.substr(c1 + 1, c2 - c1 - 1)) << line;
    EXPECT_EQ(port, ParsePortNumber(v.substr(c2 + 1, c3 - c2 - 1)).value_or(0)) << line;
    EXPECT_EQ(payload, v.substr(c3 + 1)) << line;
  }
}

// Every shape a time field may have, valid or not: read as from_chars reads the text that
// passes the shape (without a "+" in the exponent), bit for bit, or refused.
TEST(RecordTimeField, RandomShapesReadAsFromChars) {
  std::mt19937 rng(17);
  const char alphabet[] = "0123456789..eE+- \tx";
  const std::regex shape(R"([ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*)");
  for (int k = 0; k < 40000; ++k) {
    std::string t;
    const std::size_t length = 1 + rng() % 22;
    while (t.size() < length) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    if (k % 3 == 0) t = std::to_string(rng() % 100000) + "." + std::to_string(rng());
    double want = 0;
    bool valid = std::regex_match(t, shape);
    if (valid) {
      std::string n = t;
      n.erase(0, n.find_first_not_of(" \t"));
      n.erase(n.find_last_not_of(" \t") + 1);
      const bool negative = n[0] == '-';
      if (n[0] == '+' || n[0] == '-') n.erase(0, 1);
      const std::size_t plus = n.find('+');
      if (plus != std::string::npos) n.erase(plus, 1);
      const auto r = std::from_chars(n.data(), n.data() + n.size(), want);
      if (negative) want = -want;
      valid = r.ec == std::errc() && want >= -1e7 && want <= 1e7;
    }
    double got = 12345;
    std::string source, payload;
    int port = 0;
    bool read = false;
    try {
      read = ParseCaptureRecord(t + ",a,1,x", got, source, port, payload);
    } catch (const ConversionError&) {
    }
    ASSERT_EQ(read, valid) << "[" << t << "]";
    if (valid) {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
    }
  }
}

// ReadShortDecimal reads the leading numbers of texts that go on (the replay loader's "%lf"):
// what it takes, from_chars takes too, to the same byte and the same bits.
TEST(RecordTimeField, ShortDecimalPrefixesReadAsFromChars) {
  std::mt19937 rng(23);
  const char alphabet[] = "0123456789.eE+-,x";
  std::size_t read = 0;
  for (int k = 0; k < 40000; ++k) {
    std::string t;
    const std::size_t length = 1 + rng() % 20;
    while (t.size() < length) t.push_back(alphabet[rng() % (k % 2 ? 11 : sizeof alphabet - 1)]);
    if (k % 4 == 0) {
      // A long fraction (read eight digits at a time) broken by a byte next to the digits.
      t = "12.";
      while (t.size() < 14) t.push_back(static_cast<char>('0' + rng() % 10));
      t[3 + rng() % 11] = "/:;@x\x80"[rng() % 6];
    }
    double got = 0;
    const std::size_t used = ReadShortDecimal(t, got);
    if (used == 0) continue;
    ++read;
    double want = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), want);
    ASSERT_EQ(r.ec, std::errc()) << t;
    EXPECT_EQ(static_cast<std::size_t>(r.ptr - t.data()), used) << t;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " " << got << " " << want;
  }
  EXPECT_GT(read, 10000u);
}

TEST(RecordPortField, ShortAndLongTextsReadAsFromChars) {
  std::mt19937 rng(19);
  const char alphabet[] = "0123456789+- \tx";
  for (int k = 0; k < 20000; ++k) {
    std::string t;
    const std::size_t length = rng() % 9;
    while (t.size() < length) t.push_back(alphabet[rng() % (k % 2 ? 10 : sizeof alphabet - 1)]);
    std::string_view s = t;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = -1;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    const bool valid =
        !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 0 && v <= 65535;
    const std::optional<int> got = ParsePortNumber(t);
    ASSERT_EQ(got.has_value(), valid) << "[" << t << "]";
    if (valid) {
      EXPECT_EQ(*got, v) << t;
    }
  }
}

}  // namespace
}  // namespace scriv
