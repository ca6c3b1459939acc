// Kana readings through MeCab and the reading-record payload helpers.
#include <gtest/gtest.h>

#include "core/mecab_reading.h"
#include "core/reading.h"

namespace scriv {
namespace {

TEST(Reading, HiraganaFromMeCabKeepingUnknownsAndBreaks) {
  ASSERT_TRUE(ReadingAvailable());
  EXPECT_EQ(GetReading("今日は晴れ"), "きょうははれ");
  EXPECT_EQ(GetReading("カタカナ"), "かたかな");
  EXPECT_EQ(GetReading("今日\r\n晴れ"), "きょう\r\nはれ");
  EXPECT_EQ(GetReading("abc 123"), "abc 123");
  EXPECT_EQ(GetReading(""), "");
  EXPECT_EQ(GetReading("今日は晴れ"), "きょうははれ");  // cached
}

TEST(Reading, KatakanaToHiraganaTable) {
  EXPECT_EQ(KatakanaToHiragana("ァアヴヵヶ"), "ぁあゔゕゖ");
  EXPECT_EQ(KatakanaToHiragana("ー・ヷ漢a"), "ー・ヷ漢a");  // outside the range: unchanged
}

TEST(ReadingPayload, EscapedAndLegacyFormsReadTheSame) {
  std::string payload = BuildReadingPayload("a=b,c\r\nd", "え,び");
  EXPECT_EQ(payload.find_first_of(",\r\n"), std::string::npos);
  std::string text, reading;
  ASSERT_TRUE(SplitReadingPayload(payload, text, reading));
  EXPECT_EQ(text, "a＝b,c\r\nd");
  EXPECT_EQ(reading, "え,び");

  // Written unescaped by older versions (the reader sees everything after the third comma).
  ASSERT_TRUE(SplitReadingPayload("今日,x=きょう,x", text, reading));
  EXPECT_EQ(text, "今日,x");
  EXPECT_EQ(reading, "きょう,x");
  EXPECT_FALSE(SplitReadingPayload("no separator", text, reading));
}

}  // namespace
}  // namespace scriv
