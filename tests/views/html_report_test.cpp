// The batch report over a folder of logs: its text, the escaping of everything that came
// from the LAN or the file system, the pictures, and a cancel or failure that leaves nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/codec.h"
#include "core/file_error.h"
#include "session/analyze_file.h"
#include "tests/support/temp_dir.h"
#include "views/html_report.h"

namespace scriv::test {
namespace {

// Two typists in turn; the name of .5 carries markup.
const char* const kLog =
    "0.5,192.168.0.5,6722,192.168.0.5,<b>&name\r\n"
    "1,192.168.0.5,6721,192.168.0.5,a\r\n"
    "2,192.168.0.5,6711,abc\r\n"
    "3,192.168.0.6,6721,192.168.0.6,d\r\n"
    "4,192.168.0.6,6711,def\r\n";

class FakePictures : public RadarPictures {
 public:
  void SaveMemberJpeg(const AnalysisEngine&, int row, const std::string& path) override {
    rows.push_back(row);
    WriteBytes(path, "jpeg");
  }
  std::vector<int> rows;
};

HtmlReportHooks Hooks(RadarPictures* pictures) {
  HtmlReportHooks h;
  h.pictures = pictures;
  h.load = [](const std::string& path) { return LoadPlayDataFile(path, PlayDataSettings{}); };
  h.analyze = [](AnalysisEngine& engine, const PlayData& data, ReadingCache& cache,
                 AnalysisHost host) {
    return AnalyzePlayData(engine, data, cache, std::move(host));
  };
  return h;
}

TEST(HtmlReport, EscapesEveryCellAndNameAndWritesOnePicturePerMember) {
  TempDir dir;
  const std::string in = dir.file("in");
  std::filesystem::create_directory(in);
  WriteBytes(in + "/a<&>.cap", kLog);
  WriteBytes(in + "/notes.txt", "not a log");
  std::filesystem::create_directory(in + "/dir.cap");
  FakePictures pictures;
  HtmlReportHooks hooks = Hooks(&pictures);
  std::vector<int> gauge;
  hooks.progress = [&](const std::string&, int value, int maximum) {
    gauge.push_back(value);
    EXPECT_EQ(maximum, value == 0 ? 0 : 5);
  };
  std::string written;
  ASSERT_EQ(WriteHtmlReport(in, dir.file("report.txt"), hooks, &written), HtmlReportOutcome::Done);
  EXPECT_EQ(written, dir.file("report.html"));
  const std::string html = DecodeCp932(ReadBytes(written));
  EXPECT_EQ(html.rfind("<html>●解析結果●<table border=0 cols=23 width=100%>", 0), 0u) << html;
  EXPECT_NE(html.find("<tr><td> a&lt;&amp;&gt;.cap</td></tr><tr><td>\n"), std::string::npos);
  EXPECT_NE(html.find("<th border=1>&lt;b&gt;&amp;name</th>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(
      html.find("<td>●送信回数<table border=1 bordercolordark=#ffffff bordercolor=#777777>\n"),
      std::string::npos);
  EXPECT_NE(html.find("<td><img src=\"a&lt;&amp;&gt;_1.jpg\"></td>\r\n"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 20), "</tr></table></html>");
  EXPECT_EQ(pictures.rows, (std::vector<int>{1, 2}));
  EXPECT_TRUE(std::filesystem::exists(dir.file("a<&>_2.jpg")));
  EXPECT_EQ(gauge.front(), 0);
  EXPECT_EQ(gauge.back(), 5);
}

TEST(HtmlReport, EmptyFolderGivesOnlyTheEnd) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("in"));
  ASSERT_EQ(WriteHtmlReport(dir.file("in"), dir.file("r.html"), Hooks(nullptr)),
            HtmlReportOutcome::Done);
  EXPECT_EQ(ReadBytes(dir.file("r.html")), "</table></html>");
}

// A cancel between files and a log that cannot be read: no report, no picture, and the
// previous report intact.
TEST(HtmlReport, CancelAndFailureLeaveNothingHalfWritten) {
  TempDir dir;
  const std::string in = dir.file("in");
  std::filesystem::create_directory(in);
  WriteBytes(in + "/1.cap", kLog);
  WriteBytes(in + "/2.cap", kLog);
  WriteBytes(dir.file("r.html"), "previous");
  FakePictures pictures;
  HtmlReportHooks hooks = Hooks(&pictures);
  std::stop_source stop;
  hooks.stop = stop.get_token();
  hooks.progress = [&](const std::string& state, int value, int) {
    if (value == 6 && state == kBatchReading) stop.request_stop();  // second file
  };
  EXPECT_EQ(WriteHtmlReport(in, dir.file("r.html"), hooks), HtmlReportOutcome::Cancelled);
  EXPECT_EQ(ReadBytes(dir.file("r.html")), "previous");
  EXPECT_EQ(pictures.rows.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("1_1.jpg")));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "r.html" || e.path().filename() == "in") << e.path();

  WriteBytes(in + "/3.cap", "");  // no record at all
  EXPECT_ANY_THROW(WriteHtmlReport(in, dir.file("r.html"), Hooks(&pictures)));
  EXPECT_EQ(ReadBytes(dir.file("r.html")), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir.file("2_1.jpg")));
  EXPECT_THROW(WriteHtmlReport(dir.file("missing"), dir.file("r.html"), Hooks(nullptr)), FileError);
}

// Three typists in pairs, typing and committing in turn, with erasures: enough for every
// matrix kind to have cells.
std::string PairedLog() {
  std::string log;
  double t = 1;
  char buf[160];
  const char* words[] = {"こんにちは", "会議を", "始めます", "abc"};
  for (int turn = 0; turn < 120; ++turn) {
    const int who = turn % 2 + (turn / 40);  // pairs (1,2), (2,3), (3,4)
    const std::string ip = "192.168.0." + std::to_string(who % 3 + 1);
    std::string text;
    for (int w = 0; w < 3; ++w) {
      text += words[(turn + w) % 4];
      t += 0.4 + (turn * 7 + w) % 10 / 10.0;
      std::snprintf(buf, sizeof buf, "%.3f,%s,6721,%s@[CM]@%s\r\n", t, ip.c_str(), ip.c_str(),
                    text.c_str());
      log += buf;
    }
    if (turn % 9 == 0) {
      t += 0.3;
      std::snprintf(buf, sizeof buf, "%.3f,%s,6721,%s@[CM]@○消去○\r\n", t, ip.c_str(), ip.c_str());
      log += buf;
      continue;
    }
    t += 0.5;
    std::snprintf(buf, sizeof buf, "%.3f,%s,6711,%s\r\n", t, ip.c_str(), text.c_str());
    log += buf;
    std::snprintf(buf, sizeof buf, "%.3f,%s,6721,%s@[CM]@$改行$\r\n", t, ip.c_str(), ip.c_str());
    log += buf;
  }
  return EncodeCp932(log);
}

// The matrices one run collects are the matrices of a run with that kind selected.
TEST(HtmlReport, OneRunGivesEveryMatrixKind) {
  TempDir dir;
  WriteBytes(dir.file("p.cap"), PairedLog());
  const auto data = LoadPlayDataFile(dir.file("p.cap"), PlayDataSettings{});
  for (bool totalCalInput : {false, true}) {
    SCOPED_TRACE(totalCalInput);
    AnalysisOptions opt;
    opt.totalCalInput = totalCalInput;
    opt.matrixColumn = AnaColumn::InputEfficiency;
    AnalysisEngine engine;
    engine.setOptions(opt);
    ReportMatrices matrices(totalCalInput);
    AnalysisHost host;
    host.pairMetric = [&](int row, const std::vector<std::string>& partners, double threshold,
                          MetricMode mode, double value, AnaColumn column) {
      matrices.Add(row, partners, threshold, mode, value, column, engine.rowCount());
    };
    ReadingCache cache = data->readingCache;
    ASSERT_TRUE(AnalyzePlayData(engine, *data, cache, host));
    int filled = 0;
    for (int j = 0; j < kAnaColumns - 2; ++j) {
      SCOPED_TRACE(j);
      AnalysisEngine single;
      AnalysisOptions o = opt;
      o.matrixColumn = ResultColumnOfItem(j);
      single.setOptions(o);
      ReadingCache c2 = data->readingCache;
      ASSERT_TRUE(AnalyzePlayData(single, *data, c2));
      auto expected = single.matrixTexts();
      expected.resize(ReportMatrices::kSize);
      for (auto& row : expected) row.resize(ReportMatrices::kSize);
      const auto got = matrices.Texts(engine, ResultColumnOfItem(j));
      EXPECT_EQ(got, expected);
      for (int y = 2; y < ReportMatrices::kSize; ++y)
        for (int x = 2; x < ReportMatrices::kSize; ++x) filled += !got[y][x].empty();
    }
    EXPECT_GT(filled, 20);
  }
}

}  // namespace
}  // namespace scriv::test
