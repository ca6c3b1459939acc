// Prints everything an analysis run leaves and tells its host, for a capture log loaded as
// `scrivlog-cli analyze` loads it: the table, both matrices, the proof-reading text, input
// periods, pair intervals, histograms, the snapshot table, the calculation memo and every host
// call (status, progress, spans, plot points, pair metrics, messages). A second run from the
// analysis cache and a run of a CloneForRun copy are printed too. Two builds of the engine
// must print the same bytes for the same log and options.
// usage: analysis_dump LOG [plot=K] [matrix=K] [hist=K] [debug=-1..2] [visible] [collision]
//        [total] [nows] [stay] [partner] [multi]
#include <cstdio>
#include <iostream>
#include <string>

#include "analysis/analysis_engine.h"
#include "core/text.h"
#include "session/analyze_file.h"

namespace {

using namespace scriv;

std::string Num(double v) { return FormatFixed(v, 0, 17); }

void Grid(std::ostream& o, const char* name, const AnaGrid& g) {
  o << name << " " << g.size() << "\n";
  for (const auto& row : g) {
    for (const auto& c : row) o << "[" << static_cast<int>(c.kind) << "|" << c.str() << "]";
    o << "\n";
  }
}

void Dump(std::ostream& o, const AnalysisEngine& e, const std::string& calls) {
  Grid(o, "table", e.table());
  Grid(o, "matrix", e.matrix());
  Grid(o, "matrix2", e.matrix2());
  o << "wordchk\n";
  for (const auto& l : e.wordChk()) o << l << "\n";
  o << "periods\n";
  for (const auto& l : e.inputPeriodLines()) o << l << "\n";
  o << "intervals\n";
  for (const auto& l : e.pairIntervalLines()) o << l << "\n";
  o << "histogram\n";
  for (int r = 0; r < e.rowCount() + 1; ++r)
    for (const auto& [b, n] : e.histogram(r)) o << r << ":" << b << "=" << n << "\n";
  o << "histtimes\n";
  for (const auto& [b, v] : e.histogramTimes())
    for (const auto& [r, t] : v) o << b << ":" << r << "@" << Num(t) << "\n";
  o << "snapshot\n";
  for (const auto& l : e.snapshotLines()) o << l << "\n";
  o << "calclist\n";
  for (const auto& l : e.calcList()) o << l << "\n";
  o << "pairlist\n";
  for (const auto& l : e.totalPairList()) o << l << "\n";
  o << "length " << Num(e.recordingLength()) << " cache " << e.cacheValid() << " rows "
    << e.rowCount() << " members " << e.memberCount() << "\n";
  o << "titles";
  for (const auto& t : e.columnTitles()) o << " " << t;
  o << "\ncalls\n" << calls;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: analysis_dump LOG [options]\n";
    return 2;
  }
  AnalysisOptions opt;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const auto eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const int v = eq == std::string::npos ? 0 : std::stoi(a.substr(eq + 1));
    if (key == "plot") opt.plotColumn = static_cast<AnaColumn>(v);
    else if (key == "matrix") opt.matrixColumn = static_cast<AnaColumn>(v);
    else if (key == "hist") opt.histogramUnit = static_cast<HistogramUnit>(v);
    else if (key == "debug") opt.debugList = static_cast<DebugSpans>(v);
    else if (key == "visible") opt.debugVisible = true;
    else if (key == "collision") opt.useCollisionCheck = true;
    else if (key == "total") opt.totalCalInput = true;
    else if (key == "nows") opt.countWordSense = false;
    else if (key == "stay") opt.nameStay = true;
    else if (key == "partner") opt.inputPartner = true;
    else if (key == "cols") {
      for (int k = 0; k < kAnaColumns - 2; ++k) opt.viewColumns.push_back(k % 3 != 1);
    } else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  const auto data = LoadPlayDataFile(argv[1], PlayDataSettings{});
  std::string calls;
  AnalysisHost host;
  host.status = [&](const std::string& s) { calls += "status " + s + "\n"; };
  host.message = [&](const std::string& c, const std::string& t, PromptIcon i) {
    calls += "message " + c + "|" + t + "|" + std::to_string(static_cast<int>(i)) + "\n";
  };
  host.progress = [&](std::size_t d, std::size_t t) {
    calls += "progress " + std::to_string(d) + "/" + std::to_string(t) + "\n";
  };
  host.drawSpan = [&](double a, double b, int r) {
    calls += "span " + Num(a) + " " + Num(b) + " " + std::to_string(r) + "\n";
  };
  host.plotPoint = [&](int r, double x, double y) {
    calls += "plot " + std::to_string(r) + " " + Num(x) + " " + Num(y) + "\n";
  };
  host.pairMetric = [&](int r, const std::vector<std::string>& p, double th, MetricMode m,
                        double v, AnaColumn c) {
    calls += "pair " + std::to_string(r) + " [";
    for (const auto& s : p) calls += s + ";";
    calls += "] " + Num(th) + " " + std::to_string(static_cast<int>(m)) + " " + Num(v) + " " +
             std::to_string(static_cast<int>(c)) + "\n";
  };

  AnalysisEngine engine;
  engine.setOptions(opt);
  ReadingCache cache = data->readingCache;
  const bool ok1 = AnalyzePlayData(engine, data, cache, host);  // the snapshot reads data
  std::cout << "run1 " << ok1 << "\n";
  Dump(std::cout, engine, calls);
  calls.clear();
  const bool ok2 = AnalyzePlayData(engine, *data, cache, host);  // from the cache; a copy
  std::cout << "run2 " << ok2 << "\n";
  Dump(std::cout, engine, calls);
  calls.clear();
  auto clone = engine.CloneForRun();
  const bool ok3 = AnalyzePlayData(*clone, *data, cache, host);
  std::cout << "run3 " << ok3 << "\n";
  Dump(std::cout, *clone, calls);
  return 0;
}
