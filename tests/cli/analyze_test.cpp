// scrivlog-cli analyze: the JSON, CSV and table forms on small hand-made logs, the options
// that change the result, and how bad input fails.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/text_table.h"
#include "core/codec.h"
#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

constexpr const char* kA = "192.168.0.11";
constexpr const char* kB = "192.168.0.12";
constexpr const char* kC = "192.168.0.13";

// Capture records as the program writes them: code page 932, CR LF.
std::string CapBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return EncodeCp932(text);
}

// Three typists: 佐藤 (announced) commits two lines, one after an ESC erasure, one longer than
// 15 characters; 鈴木 (announced) backspaces two characters, commits and pulls a line back;
// the third, never announced, commits only an empty line.
std::vector<std::string> ThreeTypists() {
  return {
      "0.5,0.0.0.0,2,記録日=2024/01/01 10:00:00",
      "1,192.168.0.11,6722,192.168.0.11@[CM]@佐藤@[CM]@0@[CM]@A",
      "1,192.168.0.12,6722,192.168.0.12@[CM]@鈴木@[CM]@0@[CM]@A",
      "2,192.168.0.11,6721,192.168.0.11@[CM]@こんに",
      "3,192.168.0.11,6721,192.168.0.11@[CM]@こんにちは",
      "4,192.168.0.11,6711,こんにちは。",
      "4.1,192.168.0.11,6721,192.168.0.11@[CM]@$改行$",
      "5,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい天気",
      "6,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい",
      "7,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい日ですね",
      "9,192.168.0.12,6711,今日はいい日ですね。",
      "9.1,192.168.0.12,6721,192.168.0.12@[CM]@$改行$",
      "10,192.168.0.11,6721,192.168.0.11@[CM]@あいうえお",
      "11,192.168.0.11,6721,192.168.0.11@[CM]@○消去○",
      "11.5,192.168.0.11,6721,192.168.0.11@[CM]@ABCDEFGHIJKLMNOPQRS",
      "14,192.168.0.11,6711,ABCDEFGHIJKLMNOPQRS",
      "14.1,192.168.0.11,6721,192.168.0.11@[CM]@$改行$",
      "15,192.168.0.12,6723,undo",
      "16,192.168.0.13,6711,$改行$",
  };
}

// Two typists taking turns for about a minute: one pair interval with both of them.
std::vector<std::string> TakingTurns() {
  std::vector<std::string> out{"1,192.168.0.11,6722,192.168.0.11@[CM]@佐藤@[CM]@0@[CM]@A",
                               "1,192.168.0.12,6722,192.168.0.12@[CM]@鈴木@[CM]@0@[CM]@A"};
  const char* texts[] = {"はい", "よろしくお願いします", "本日の議題は", "三つあります"};
  double t = 2;
  char buf[256];
  for (int turn = 0; turn < 20; ++turn) {
    const char* ip = turn % 2 ? kB : kA;
    const std::string text = texts[turn % 4];
    std::snprintf(buf, sizeof buf, "%.1f,%s,6721,%s@[CM]@%s", t, ip, ip, text.c_str());
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%.1f,%s,6711,%s", t + 2, ip, text.c_str());
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%.1f,%s,6721,%s@[CM]@$改行$", t + 2.1, ip, ip);
    out.emplace_back(buf);
    t += 3;
  }
  return out;
}

class CliAnalyze : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = dir.file(name);
    WriteBytes(path, CapBytes(lines));
    return path;
  }
  // Runs analyze with JSON output and parses it.
  QJsonObject Json(std::vector<std::string> args) {
    args.insert(args.begin(), "analyze");
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString() << "\n"
                                                   << r.out;
    return doc.object();
  }
  static std::string Cell(const QJsonObject& o, int row, int col) {
    return o["rows"].toArray()[row].toArray()[col].toString().toStdString();
  }
  static std::string Histogram(const QJsonObject& o) {
    return QJsonDocument(o["histogram"].toObject()).toJson(QJsonDocument::Compact).toStdString();
  }

  TempDir dir;
};

TEST_F(CliAnalyze, JsonShapeAndCellsOfThreeTypists) {
  const QJsonObject o = Json({Write("three.cap", ThreeTypists())});
  ASSERT_EQ(o.keys(),
            (QStringList{"columns", "histogram", "matrix", "pair_intervals", "rows", "wordchk"}));
  const QJsonArray columns = o["columns"].toArray();
  ASSERT_EQ(columns.size(), 24);
  EXPECT_EQ(columns[0].toString().toStdString(), "IPアドレス");
  EXPECT_EQ(columns[5].toString().toStdString(), "字平均[字]");
  EXPECT_EQ(columns[23].toString().toStdString(), "交代乱れ[回]");

  const QJsonArray rows = o["rows"].toArray();
  ASSERT_EQ(rows.size(), 3);
  for (const auto& row : rows) EXPECT_EQ(row.toArray().size(), 24);
  // 佐藤: two lines (6 and 19 characters) in 2 s and 2.5 s, one ESC erasure of 5 characters;
  // 4.5 s of input in 16 s of recording.
  struct Expect {
    int row, col;
    const char* text;
  } cells[] = {
      {0, 0, kA},
      {0, 1, "佐藤"},
      {0, 2, "         2"},
      {0, 3, "      2.25"},
      {0, 5, "      12.5"},
      {0, 6, "     10.00"},
      {0, 9, "     28.12"},
      {0, 10, "     318.0"},
      {0, 11, "         1"},
      {0, 12, "         1"},
      {0, 13, ""},
      {0, 14, "       5.0"},
      {0, 17, "      20.0"},
      {0, 18, "      25.0"},
      {0, 19, "         1"},
      {0, 20, ""},
      // 鈴木: backspaced 2 of 7 characters, one line of 10 in 4 s, one undo.
      {1, 0, kB},
      {1, 1, "鈴木"},
      {1, 2, "         1"},
      {1, 3, "      4.00"},
      {1, 6, ""},
      {1, 10, "     150.0"},
      {1, 13, "         1"},
      {1, 15, "       2.0"},
      {1, 16, "       2.0"},
      {1, 17, "      20.0"},
      {1, 20, "         1"},
      {1, 14, ""},
      // Never announced, only an empty line: no name, 送信回数 untouched, 総送字 0.
      {2, 0, kC},
      {2, 1, ""},
      {2, 2, ""},
      {2, 18, "       0.0"},
  };
  for (const auto& c : cells)
    EXPECT_EQ(Cell(o, c.row, c.col), c.text) << "row " << c.row << " col " << c.col;

  // The undo pulls the long line out of the proof-reading text.
  const QJsonArray wordchk = o["wordchk"].toArray();
  ASSERT_EQ(wordchk.size(), 2);
  EXPECT_EQ(wordchk[0].toString().toStdString(), "こんにちは。");
  EXPECT_EQ(wordchk[1].toString().toStdString(), "今日はいい日ですね。");
  // No two typists worked together for 15 s: no pair interval.
  EXPECT_TRUE(o["pair_intervals"].toArray().isEmpty());
  // Default histogram unit: characters per committed line.
  EXPECT_EQ(Histogram(o), R"({"1":{"19":1,"6":1},"2":{"10":1}})");
  // Matrix headed by the members' IPs and names.
  const QJsonArray matrix = o["matrix"].toArray();
  ASSERT_EQ(matrix.size(), 5);
  EXPECT_EQ(matrix[2].toArray()[0].toString().toStdString(), kA);
  EXPECT_EQ(matrix[1].toArray()[3].toString().toStdString(), "鈴木");
}

TEST_F(CliAnalyze, OptionsChangeWhatTheyShould) {
  const std::string path = Write("three.cap", ThreeTypists());
  // 19 characters is not over a line of 20.
  EXPECT_EQ(Cell(Json({path, "--over-char-line", "20"}), 0, 11), "");
  // Speed from the totals: 25 characters in 4.5 s.
  EXPECT_EQ(Cell(Json({path, "--total-cal-input"}), 0, 10), "     333.3");
  // Plain text length: the titles say 全角.
  EXPECT_EQ(Json({path, "--no-count-word-sense"})["columns"].toArray()[5].toString().toStdString(),
            "字平均[全角]");
  // A 10 s gap between lines is over an upper limit of 5.
  EXPECT_EQ(Cell(Json({path, "--input-up-limit", "5"}), 0, 6), "");
  // Histogram of ESC erasures, then of input durations.
  EXPECT_EQ(Histogram(Json({path, "--hist", "1"})), R"({"1":{"5":1}})");
  EXPECT_EQ(Histogram(Json({path, "--hist", "3"})), R"({"1":{"2":2},"2":{"4":1}})");
  // Only channel 2: nothing of channel 1 is left.
  EXPECT_TRUE(Json({path, "--select-ch", "2"})["rows"].toArray().isEmpty());
  EXPECT_EQ(Json({path, "--select-ch", "1"})["rows"].toArray().size(), 3);
}

TEST_F(CliAnalyze, MatrixOptionChoosesThePairMetric) {
  const std::string path = Write("turns.cap", TakingTurns());
  const QJsonObject counts = Json({path});
  const QJsonArray pis = counts["pair_intervals"].toArray();
  ASSERT_EQ(pis.size(), 1);
  EXPECT_EQ(pis[0].toArray()[2].toArray(), (QJsonArray{1, 2}));
  // The first turn and the last two lie outside it: 佐藤 committed eight lines inside, 鈴木 nine.
  EXPECT_EQ(pis[0].toArray()[0].toDouble(), 5);
  EXPECT_EQ(pis[0].toArray()[1].toDouble(), 55);
  // Default: 送信回数 charged to the partner.
  const QJsonArray m = counts["matrix"].toArray();
  EXPECT_EQ(m[2].toArray()[3].toString().toStdString(), "       8.0");
  EXPECT_EQ(m[3].toArray()[2].toString().toStdString(), "       9.0");
  EXPECT_EQ(m[2].toArray()[2].toString().toStdString(), "");
  // --matrix 3: 字平均 inside the interval (佐藤 four lines of 6 and four of 2 characters,
  // 鈴木 five of 10 and four of 6).
  const QJsonArray sizes = Json({path, "--matrix", "3"})["matrix"].toArray();
  EXPECT_EQ(sizes[2].toArray()[3].toString().toStdString(), "       4.0");
  EXPECT_EQ(sizes[3].toArray()[2].toString().toStdString(), "       8.2");
}

TEST_F(CliAnalyze, CsvIsTheExportTextAndTableIsAligned) {
  const std::string path = Write("three.cap", ThreeTypists());
  const CliResult csv = RunCli({"analyze", path, "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("\"IPアドレス\",\"名前\",\"送信回数\",\"平均入力[秒]\",", 0), 0u)
      << csv.out;
  EXPECT_NE(csv.out.find("\r\n\"192.168.0.11\",\"佐藤\",\"         2\",\"      2.25\","),
            std::string::npos);
  EXPECT_NE(csv.out.find("\r\n\"192.168.0.13\",\"\",\"\","), std::string::npos);
  EXPECT_EQ(csv.out.substr(csv.out.size() - 4), "\",\r\n");

  const CliResult table = RunCli({"analyze", path, "--format", "table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  // Column widths by display width: "IPアドレス" is 10 cells wide, the IP 12, names 4.
  EXPECT_EQ(table.out.rfind("IPアドレス    名前  送信回数  平均入力[秒]", 0), 0u) << table.out;
  EXPECT_NE(table.out.find("\n192.168.0.11  佐藤         2          2.25"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("\n192.168.0.13                            "), std::string::npos)
      << table.out;
  EXPECT_EQ(DisplayWidth("ｶﾞアa"), 5u);  // half-width letters and marks take one cell
  EXPECT_EQ(DisplayWidth("ＡＢ。"), 6u);
}

TEST_F(CliAnalyze, EmptyAndLegacyLogs) {
  // A file without a single record is refused by name, as the main window's load does.
  const std::string empty = Write("empty.cap", {});
  const CliResult refused = RunCli({"analyze", empty});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "scrivlog-cli: " + empty + " には記録が1行もありません。\n");
  EXPECT_EQ(refused.out, "");
  // Header records only: an empty table.
  const QJsonObject headers =
      Json({Write("headers.cap", {"1.5,0.0.0.0,2,記録日=2015/06/12 10:00:00"})});
  EXPECT_EQ(headers["columns"].toArray().size(), 24);
  EXPECT_TRUE(headers["rows"].toArray().isEmpty());
  EXPECT_TRUE(headers["wordchk"].toArray().isEmpty());
  // A legacy .log: "d:h:m:s:ms" times, "address:port" and the payload.
  WriteBytes(dir.file("old.log"), EncodeCp932("0:0:0:1:0 192.168.0.11:6721 192.168.0.11,abc\r\n"
                                              "0:0:0:3:0 192.168.0.11:6711 abcd\r\n"));
  const QJsonObject legacy = Json({dir.file("old.log")});
  EXPECT_EQ(Cell(legacy, 0, 0), kA);
  EXPECT_EQ(Cell(legacy, 0, 18), "       4.0");
}

TEST_F(CliAnalyze, BadInputFailsWithOneLineAndNoOutput) {
  const std::string path = Write("three.cap", ThreeTypists());
  const std::vector<std::vector<std::string>> cases = {
      {dir.file("missing.cap")},
      {dir.path().string()},
      {},
      {path, path},
      {path, "--over-char-line", "abc"},
      {path, "--over-char-line", "0"},
      {path, "--input-up-limit", "121"},
      {path, "--lower-time", "-1"},
      {path, "--matrix", "22"},
      {path, "--hist", "5"},
      {path, "--select-ch", "13"},
      {path, "--format", "xml"},
      {path, "--bogus"},
      {path, "--total-cal-input=1"},
      {path, "--disabled-time"},
  };
  for (auto args : cases) {
    args.insert(args.begin(), "analyze");
    const CliResult r = RunCli(args);
    const std::string what = args.size() > 2 ? args[2] : args.size() > 1 ? args[1] : "";
    EXPECT_NE(r.exitCode, 0) << what;
    EXPECT_TRUE(r.out.empty()) << what << ": " << r.out;
    ASSERT_FALSE(r.err.empty()) << what;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
}  // namespace scriv::test
