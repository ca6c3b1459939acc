#include "core/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace scriv {
namespace {

TEST(NumberText, FormatFixedWritesAsCPrintf) {
  const double values[] = {0.0,     -0.0,   12.5, 3723.25,    0.1,
                           1.0 / 3, -2.675, 5e-5, 1e20,       123456789.123456789,
                           0.5,     1.5,    2.5,  9.99999999, -1e-300};
  const int precisions[] = {0, 1, 2, 6, 13, 16};
  for (double v : values) {
    for (int p : precisions) {
      char ref[512];
      std::snprintf(ref, sizeof ref, "%10.*f", p, v);
      EXPECT_EQ(FormatFixed(v, 10, p), ref) << v << " " << p;
      std::snprintf(ref, sizeof ref, "%.*f", p, v);
      EXPECT_EQ(FormatFixed(v, 0, p), ref) << v << " " << p;
    }
  }
  EXPECT_EQ(FormatFixed(1e308, 0, 0).size(), 309u);
}

TEST(NumberText, ParseLeadingDoubleReadsAsCStrtod) {
  const char* texts[] = {"12.5", "  -3.25xyz", "+7",   "1e3",      "1.5E-6", "1e+2",   ".5",
                         "5.",   "\t\n 42,5",  "abc",  "",         "-",      "+-1",    "1e",
                         "1e+",  "inf",        "-nan", "Infinity", "1e999",  "-1e999", "1e-999",
                         "0x10", "00012",      "3..4", " +.e1"};
  for (const char* t : texts) {
    char* end = nullptr;
    const double ref = std::strtod(t, &end);
    std::size_t used = 99;
    const double got = ParseLeadingDouble(t, &used);
    if (std::string(t) == "0x10") {  // hexadecimal is not read: "0" and the rest stays
      EXPECT_EQ(got, 0.0);
      EXPECT_EQ(used, 1u);
      continue;
    }
    EXPECT_EQ(used, static_cast<std::size_t>(end - t)) << t;
    if (std::isnan(ref)) {
      EXPECT_TRUE(std::isnan(got)) << t;
    } else {
      EXPECT_EQ(got, ref) << t;
    }
  }
  double v = 0;
  EXPECT_TRUE(ParseWholeDouble("  2.75", v));
  EXPECT_EQ(v, 2.75);
  EXPECT_FALSE(ParseWholeDouble("2,75", v));
  EXPECT_FALSE(ParseWholeDouble("2.75 ", v));
  EXPECT_FALSE(ParseWholeDouble("", v));
}

}  // namespace
TEST(Utf8Text, CountsCutsAndSteps) {
  struct Case {
    const char* text;
    std::size_t length;
    std::size_t cut;  // n for CutChars
    const char* cutText;
  };
  const Case cases[] = {
      {"", 0, 3, ""},
      {"abc", 3, 2, "ab"},
      {"あいう", 3, 2, "あい"},
      {"aあ𝄞b", 4, 3, "aあ𝄞"},
      {"あいう", 3, 5, "あいう"},
      {"あいう", 3, 0, ""},
      // Stray continuation bytes before the first lead byte belong to the first character.
      {"\x80\x80"
       "aい",
       2, 1,
       "\x80\x80"
       "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
    EXPECT_EQ(CutChars(c.text, c.cut), c.cutText) << c.text;
  }
  const std::string s = "aあ𝄞";
  EXPECT_EQ(Utf8Offset(s, 0), 0u);
  EXPECT_EQ(Utf8Offset(s, 1), 1u);
  EXPECT_EQ(Utf8Offset(s, 2), 4u);
  EXPECT_EQ(Utf8Offset(s, 3), s.size());
  // "%*c" steps over one byte and the continuation bytes after it, even from a stray one.
  EXPECT_EQ(NextUtf8Char(s, 0), 1u);
  EXPECT_EQ(NextUtf8Char(s, 1), 4u);
  EXPECT_EQ(NextUtf8Char(s, 4), 8u);
  EXPECT_EQ(NextUtf8Char(s, 8), 8u);
  EXPECT_EQ(NextUtf8Char("\x80\x80"
                         "a",
                         0),
            2u);
}

TEST(IntegerText, StrictAndTrimmedForms) {
  struct Case {
    const char* text;
    int strict;   // StrToIntDef(text, -99)
    int trimmed;  // StrToIntDefTrimmed(text, -99)
  };
  const Case cases[] = {
      {"42", 42, 42},
      {"-7", -7, -7},
      {"0012", 12, 12},
      {" 42", -99, 42},
      {"42 ", -99, 42},
      {"+42", -99, 42},
      {" +42 ", -99, 42},
      {"\t42", -99, -99},
      {"4 2", -99, -99},
      {"", -99, -99},
      {" ", -99, -99},
      {"+", -99, -99},
      {"42a", -99, -99},
      {"0x10", -99, -99},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", -99, -99},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},
      {"++1", -99, -99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToIntDef(c.text, -99), c.strict) << '"' << c.text << '"';
    EXPECT_EQ(StrToIntDefTrimmed(c.text, -99), c.trimmed) << '"' << c.text << '"';
  }
}

}  // namespace scriv
