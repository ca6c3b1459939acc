#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/record_text.h"
#include "core/checked_number.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <limits>

namespace scriv {
namespace {

using test::FakeClock;

TEST(Escaping, SpecialCharactersAndRoundTrip) {
  const std::string raw = "a,b\\c\r\n";
  const std::string escaped = EscapePayload(raw);
  EXPECT_EQ(escaped, "a@[CM]@b@[YEN]@c@[LF]@@[CR]@");
  EXPECT_EQ(UnescapePayload(escaped), raw);
  EXPECT_EQ(EscapePayload("\n"), "@[CR]@");
  EXPECT_EQ(EscapePayload(""), "");
  EXPECT_EQ(EscapePayload("日本,語"), "日本@[CM]@語");
}

TEST(Escaping, UnescapeRunsItsReplacementsInOrder) {
  // Markers are not protected, and overlapping markers resolve by the order of the passes:
  // "@[CR]@" is replaced before "@[CM]@" gets a chance to match.
  EXPECT_EQ(UnescapePayload("@[CM]@"), ",");
  EXPECT_EQ(UnescapePayload("@[CM]@[CR]@"), "@[CM]\n");
  EXPECT_EQ(UnescapePayload("@[YEN]@[CM]@"), "\\[CM]@");
  EXPECT_EQ(UnescapePayload("no markers @ all"), "no markers @ all");
}

TEST(TimeText, ShortestGeneralForm) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},
      {0.0001, "0.0001"},
      {3601.0273413, "3601.0273413"},
      {5e-5, "5E-5"},
      {8.2e-6, "8.2E-6"},
      {12, "12"},
      {0, "0"},
      {-3, "-3"},
      {-0.25, "-0.25"},
      {1e15, "1E15"},
      {123456789012345, "123456789012345"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {99999.99999999999, "100000"},  // rounded to 15 digits
      {1.5e-300, "1.5E-300"},
      {0.00012345, "0.00012345"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimeText(c.v), c.text) << c.v;
}

TEST(TimeText, KeepsFifteenSignificantDigitsAcrossMagnitudes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 17);
  for (int i = 0; i < 20000; ++i) {
    const double v = (i % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng));
    char ref[40];
    std::snprintf(ref, sizeof ref, "%.15g", v);
    const std::string text = FormatTimeText(v);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(ref, nullptr)) << ref << " " << text;
    ASSERT_EQ(text.find_first_of("e+"), std::string::npos) << text;
    const double a = std::fabs(std::strtod(ref, nullptr));
    ASSERT_EQ(text.find('E') != std::string::npos, a < 0.0001 || a >= 1e15) << text;
  }
}

TEST(TimeText, ParsesBackToTheSameValue) {
  for (double v : {12.5, 8.2e-6, 5e-5, 3601.0273413, 0.0001, -3.0, 1e7, 9.5E6}) {
    double t = -1;
    std::string src, payload;
    int port = 0;
    ASSERT_TRUE(ParseCaptureRecord(FormatTimeText(v) + ",a,1,p", t, src, port, payload));
    EXPECT_DOUBLE_EQ(t, v);
  }
}

TEST(ParseRecord, FieldsAndFailures) {
  double t = -1;
  std::string src = "keep", payload = "keep";
  int port = -1;
  ASSERT_TRUE(ParseCaptureRecord("12.5,192.168.0.9,6721,x,y", t, src, port, payload));
  EXPECT_EQ(t, 12.5);
  EXPECT_EQ(src, "192.168.0.9");
  EXPECT_EQ(port, 6721);
  EXPECT_EQ(payload, "x,y");

  ASSERT_TRUE(ParseCaptureRecord("12.5,192.168.0.9,abc,x", t, src, port, payload));
  EXPECT_EQ(port, 0);
  // Only UDP ports are ports: anything else reads as 0 (a negated INT_MIN was undefined).
  for (const char* p : {"99999999999", "-2147483648", "2147483647", "65536", "-1", "0x10", ""}) {
    port = 9;
    ASSERT_TRUE(ParseCaptureRecord(std::string("1,a,") + p + ",x", t, src, port, payload));
    EXPECT_EQ(port, 0) << p;
  }
  ASSERT_TRUE(ParseCaptureRecord("1,a, 65535 ,x", t, src, port, payload));
  EXPECT_EQ(port, 65535);

  // An empty payload, and an empty time that leaves the caller's value.
  t = 7.0;
  ASSERT_TRUE(ParseCaptureRecord(",0.0.0.1,2,", t, src, port, payload));
  EXPECT_EQ(t, 7.0);
  EXPECT_EQ(src, "0.0.0.1");
  EXPECT_EQ(port, 2);
  EXPECT_EQ(payload, "");

  t = 1;
  src = payload = "unchanged";
  port = 5;
  EXPECT_FALSE(ParseCaptureRecord("12.5,192.168.0.9", t, src, port, payload));
  EXPECT_FALSE(ParseCaptureRecord("12.5,192.168.0.9,6721", t, src, port, payload));
  EXPECT_EQ(t, 1);
  EXPECT_EQ(src, "unchanged");
  EXPECT_EQ(port, 5);
  EXPECT_EQ(payload, "unchanged");
}

TEST(ParseRecord, TimeThatIsNotANumberThrowsAndChangesNothing) {
  // Times beyond the range the program shows (kMaxTimeSeconds) are as bad as no number.
  for (const char* line : {"abc,a,1,x", "1.2.3,a,1,x", "nan,a,1,x", "inf,a,1,x", "1e,a,1,x",
                           "0x10,a,1,x", "1e999,a,1,x", "-,a,1,x", "1e10,a,1,x", "-1e10,a,1,x",
                           "10000000.001,a,1,x", "1e15,a,1,x"}) {
    double t = 4;
    std::string src = "s", payload = "p";
    int port = 3;
    EXPECT_THROW(ParseCaptureRecord(line, t, src, port, payload), ConversionError) << line;
    EXPECT_EQ(t, 4);
    EXPECT_EQ(src, "s");
    EXPECT_EQ(port, 3);
  }
  double t = 0;
  std::string src, payload;
  int port = 0;
  for (const char* ok : {"1E-5,a,1,x", "1e+3,a,1,x", " 2.5 ,a,1,x", ".5,a,1,x", "+4,a,1,x",
                         "1e7,a,1,x", "-10000000,a,1,x"}) {
    EXPECT_TRUE(ParseCaptureRecord(ok, t, src, port, payload)) << ok;
    EXPECT_TRUE(CheckCaptureRecord(ok)) << ok;
  }
}

TEST(ParseRecord, ErrorsAreJapaneseAndPrintable) {
  double t = 0;
  std::string src, payload;
  int port = 0;
  const std::string binary("\x89PNG\0\x01\x1A\xFF\xFE\xEF\xBF\xBD", 12);
  try {
    ParseCaptureRecord(binary + ",a,1,x", t, src, port, payload);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "時刻「?PNG??????」が数値ではありません");
  }
  std::string reason;
  EXPECT_FALSE(CheckCaptureRecord("1e10,a,1,x", &reason));
  EXPECT_EQ(reason, "時刻「1e10」が扱える範囲（±1000万秒）を超えています");
  EXPECT_FALSE(CheckCaptureRecord("no commas here", &reason));
  EXPECT_EQ(reason, "「時刻,送信元,ポート,内容」の形ではありません");

  // Excerpts: control characters and broken UTF-8 as "?", cut after 40 characters with "…".
  EXPECT_EQ(PrintableExcerpt("a\tb\r\n\x7F\xC2\x85あ"), "a?b????あ");
  EXPECT_EQ(PrintableExcerpt(std::string(41, 'x')), std::string(40, 'x') + "…");
  EXPECT_EQ(PrintableExcerpt(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(PrintableExcerpt("\xE3\x81"), "??");
  EXPECT_EQ(BadLineMessage(12, "理由", std::string_view("1,a\0b", 5)), "12行目：理由（「1,a?b」）");
}

TEST(CheckedNumbers, TimesAndPorts) {
  EXPECT_EQ(WholeSeconds(12.9), 12);
  EXPECT_EQ(WholeSeconds(-12.9), -12);
  EXPECT_EQ(WholeSeconds(1e7), 10000000);
  EXPECT_EQ(WholeMilliseconds(3723.25), 3723250);
  for (double bad : {1e7 + 1, -1e7 - 1, 1e10, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_FALSE(WholeSeconds(bad)) << bad;
    EXPECT_FALSE(WholeMilliseconds(bad)) << bad;
  }
  EXPECT_EQ(ParsePortNumber("6711"), 6711);
  EXPECT_EQ(ParsePortNumber("+0"), 0);
  for (const char* bad : {"-1", "65536", "-2147483648", "1e3", "", " ", "12a"})
    EXPECT_FALSE(ParsePortNumber(bad)) << bad;
}

TEST(CaptureLogAppend, NothingBeforeTimeBaseOrOutsideRecording) {
  FakeClock clock;
  CaptureLog log(clock);
  log.setRecording(true);
  EXPECT_FALSE(log.AppendCaptureRecord("192.168.0.5", 6711, "x"));  // no time base yet
  log.setRecording(false);
  log.ResetTimeBase();
  EXPECT_FALSE(log.AppendCaptureRecord("192.168.0.5", 6711, "x"));  // not recording
  EXPECT_TRUE(log.empty());
}

TEST(CaptureLogAppend, LinesCarryElapsedTimeAndEscapedPayload) {
  FakeClock clock;
  CaptureLog log(clock);
  log.ResetTimeBase();
  log.setRecording(true);
  clock.now += 8200;  // 8.2 microseconds
  ASSERT_TRUE(log.AppendCaptureRecord("192.168.0.5", 6721, "a,b\\c\r\n"));
  clock.now += 100'000 - 8200;
  ASSERT_TRUE(log.AppendCaptureRecord("0.0.0.12", 2, ""));
  clock.now += 12'000'000'000 - 100'000;
  ASSERT_TRUE(log.AppendCaptureRecord("192.168.0.6", 6711, "\n"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.line(0), "8.2E-6,192.168.0.5,6721,a@[CM]@b@[YEN]@c@[LF]@@[CR]@");
  EXPECT_EQ(log.line(1), "0.0001,0.0.0.12,2,");
  EXPECT_EQ(log.line(2), "12,192.168.0.6,6711,@[CR]@");
}

TEST(CaptureLogAppend, NegativeTimeWarnsAndKeepsRecord) {
  FakeClock clock;
  CaptureLog log(clock);
  log.ResetTimeBase();
  log.setRecording(true);
  int warnings = 0;
  log.onNegativeTime = [&] { ++warnings; };
  clock.now -= 2'500'000'000;
  ASSERT_TRUE(log.AppendCaptureRecord("1.2.3.4", 6711, "x"));
  EXPECT_EQ(log.line(0), "-2.5,1.2.3.4,6711,x");
  EXPECT_EQ(warnings, 1);
  clock.now += 3'000'000'000;
  ASSERT_TRUE(log.AppendCaptureRecord("1.2.3.4", 6711, "y"));
  EXPECT_EQ(warnings, 1);
}

TEST(CaptureLogAppend, ElapsedSecondsIsExactForLongRecordings) {
  FakeClock clock;
  clock.now = std::numeric_limits<std::int64_t>::max() - 10;
  CaptureLog log(clock);
  log.ResetTimeBase();
  clock.now = std::numeric_limits<std::int64_t>::max();
  EXPECT_DOUBLE_EQ(log.ElapsedSeconds(), 1e-8);
  clock.now = 0;
  log.ResetTimeBase();
  clock.now = 100LL * 3600 * 1'000'000'000 + 1;  // 100 hours and one nanosecond
  EXPECT_EQ(log.ElapsedSeconds(), 360000.000000001);
}

TEST(FileNames, ExtensionsReadersAndCaptions) {
  EXPECT_EQ(ForceCapExtension("minutes.txt"), "minutes.cap");
  EXPECT_EQ(ForceCapExtension("x"), "x.cap");
  EXPECT_EQ(ForceCapExtension("/d.ir/x"), "/d.ir/x.cap");
  EXPECT_EQ(ForceCapExtension("/d/a.b.cap"), "/d/a.b.cap");

  EXPECT_TRUE(UsesLegacyReader("/d/x.log"));
  EXPECT_TRUE(UsesLegacyReader("/d/x.LOG"));
  EXPECT_TRUE(UsesLegacyReader("/d/x.Log"));
  EXPECT_FALSE(UsesLegacyReader("/d/x.logs"));
  EXPECT_FALSE(UsesLegacyReader("/d/x.cap"));
  EXPECT_FALSE(UsesLegacyReader("/d.log/x"));

  std::tm tm{};
  tm.tm_year = 115;
  tm.tm_mon = 5;
  tm.tm_mday = 12;
  tm.tm_hour = 14;
  tm.tm_min = 25;
  tm.tm_sec = 30;
  EXPECT_EQ(AutoSaveFileName("/data", tm), "/data/150612_142530.cap");
}

}  // namespace
}  // namespace scriv
