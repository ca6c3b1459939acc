// The export writers on generated data: the CSV variants and the spreadsheet of a
// 1 000 000-line play data list, and the batch HTML report of 100 logs of 10 000 lines
// (written to a temporary folder at run time and removed afterwards).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/cap_file.h"
#include "core/codec.h"
#include "session/analyze_file.h"
#include "views/export_formats.h"
#include "views/html_report.h"
#include "views/xlsx_export.h"

namespace {

namespace fs = std::filesystem;

// Typists taking turns: typing updates, commits, an edit command now and then.
scriv::LineStore GenerateLines(std::size_t count, int typists, unsigned seed) {
  static const char* const words[] = {"こんにちは", "今日は",   "会議を", "始めます", "資料の",
                                      "説明",       "について", "abc",    "よろしく"};
  std::mt19937 rng(seed);
  scriv::LineStore lines;
  lines.push_back("1.000,0.0.0.0,2,記録日=2024/01/01 10:00:00");
  for (int k = 0; k < typists; ++k) {
    const std::string ip = "192.168.0." + std::to_string(k + 1);
    lines.push_back("1.000," + ip + ",6722," + ip + "@[CM]@入力者" + std::to_string(k) +
                    "@[CM]@x@[CM]@A");
  }
  double t = 2;
  char buf[64];
  while (lines.size() < count) {
    const std::string ip = "192.168.0." + std::to_string(rng() % typists + 1);
    std::string text;
    for (int w = 0; w < 4 && lines.size() < count; ++w) {
      text += words[rng() % 9];
      t += 0.3 + (rng() % 100) / 100.0;
      std::snprintf(buf, sizeof buf, "%.3f,", t);
      lines.push_back(std::string(buf) + ip + ",6721," + ip + "@[CM]@" + text);
    }
    t += 0.2;
    std::snprintf(buf, sizeof buf, "%.3f,", t);
    lines.push_back(std::string(buf) + ip + (rng() % 40 ? ",6711," + text : ",6723,undo"));
  }
  return lines;
}

const scriv::PlayData& BigData() {
  static const scriv::PlayData data = [] {
    scriv::PlayData d;
    d.lines = GenerateLines(1000000, 8, 42);
    d.ColorList.push_back({"IP", "名前", ""});
    for (int k = 0; k < 8; ++k)
      d.ColorList.push_back({"192.168.0." + std::to_string(k + 1), "", ""});
    return d;
  }();
  return data;
}

fs::path TempFolder(const char* name) {
  const fs::path p = fs::temp_directory_path() / (std::string("scrivlog-bench-") + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void BM_Csv(benchmark::State& state) {
  const auto format = static_cast<scriv::ExportFormat>(state.range(0));
  const scriv::PlayData& data = BigData();
  const fs::path dir = TempFolder("csv");
  for (auto _ : state) scriv::WriteExport(data, format, (dir / "out.csv").string());
  state.counters["lines"] = static_cast<double>(data.lines.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_Csv)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text and its code page 932 bytes alone, without the file.
void BM_CsvRender(benchmark::State& state) {
  const scriv::PlayData& data = BigData();
  std::size_t bytes = 0;
  for (auto _ : state)
    bytes = scriv::EncodeCp932(scriv::RenderRecordsCsv(data, scriv::ExportFormat::CsvAll)).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CsvRender)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Xlsx(benchmark::State& state) {
  const scriv::PlayData& data = BigData();
  const fs::path dir = TempFolder("xlsx");
  for (auto _ : state) scriv::WriteXlsxExport(data, (dir / "out.xlsx").string());
  fs::remove_all(dir);
}
BENCHMARK(BM_Xlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HtmlReport(benchmark::State& state) {
  const fs::path dir = TempFolder("html");
  fs::create_directories(dir / "logs");
  for (int i = 0; i < state.range(0); ++i)
    scriv::SaveCapFile(GenerateLines(10000, 4, static_cast<unsigned>(i)),
                       (dir / "logs" / ("log" + std::to_string(i) + ".cap")).string());
  scriv::HtmlReportHooks hooks;
  hooks.load = [](const std::string& p) {
    return scriv::LoadPlayDataFile(p, scriv::PlayDataSettings{}, nullptr);
  };
  hooks.analyze = [](scriv::AnalysisEngine& engine, const scriv::PlayData& data,
                     scriv::ReadingCache& cache, scriv::AnalysisHost host) {
    return scriv::AnalyzePlayData(engine, data, cache, std::move(host));
  };
  for (auto _ : state)
    scriv::WriteHtmlReport((dir / "logs").string(), (dir / "report.html").string(), hooks);
  fs::remove_all(dir);
}
BENCHMARK(BM_HtmlReport)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
