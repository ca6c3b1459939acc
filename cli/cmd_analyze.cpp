// analyze INPUT [options] [--format json|csv|table]: loads a log as the main window does, runs
// the replay loader with the Replay window's default settings and the analysis with the
// analysis window's defaults (changed by the options), and prints the final result table.
#include <iostream>
#include <stdexcept>
#include <string>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_output.h"
#include "session/analyze_file.h"
#include "analysis/text_table.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "core/codec.h"
#include "core/prompt.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace scriv::cli {

namespace {

// Load warnings and the analysis's notices go to stderr, one line each; nothing is asked.
class StderrPrompt : public DecliningPrompt {
 public:
  void message(const std::string& caption, const std::string& text, PromptIcon) override {
    std::string line = caption + ": " + text;
    std::string folded;
    for (char c : line) {
      if (c == '\r') continue;
      folded += c == '\n' ? ' ' : c;
    }
    std::cerr << "scrivlog-cli: " << folded << "\n";
  }
};

int IntOption(const Args& args, const std::string& name, int low, int high, int fallback) {
  const auto v = args.integer(name);
  if (!v) return fallback;
  if (*v < low || *v > high)
    throw UsageError("option --" + name + " must be between " + std::to_string(low) + " and " +
                     std::to_string(high) + ", not " + std::to_string(*v));
  return static_cast<int>(*v);
}

// The command builds a few large tables once and frees them at its end: memory the allocator
// keeps instead of handing back and faulting in again costs nothing here and saves a third of
// the system time (glibc; elsewhere the allocator's defaults stay).
void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

int RunAnalyze(const std::vector<std::string>& argv) {
  KeepFreedMemory();
  Args args(argv,
            {"over-char-line", "input-up-limit", "disabled-time", "disabled-cal", "lower-time",
             "matrix", "hist", "select-ch", "format"},
            {"no-count-word-sense", "total-cal-input", "collision-check", "input-start-time"});
  if (args.positional().size() != 1)
    throw UsageError("usage: scrivlog-cli analyze INPUT [options] [--format json|csv|table]");
  const std::string format = args.value("format").value_or("json");
  if (format != "json" && format != "csv" && format != "table")
    throw UsageError("option --format must be json, csv or table, not \"" + format + "\"");

  AnalysisOptions opt;
  opt.overCharLine = IntOption(args, "over-char-line", 1, 200, opt.overCharLine);
  opt.inputUpLimit = IntOption(args, "input-up-limit", 1, 120, opt.inputUpLimit);
  opt.disabledTime = IntOption(args, "disabled-time", 0, 100, opt.disabledTime);
  opt.disabledCal = IntOption(args, "disabled-cal", 0, 100, opt.disabledCal);
  opt.lowerTime = IntOption(args, "lower-time", 0, 100, opt.lowerTime);
  opt.matrixColumn = ResultColumnOfItem(
      IntOption(args, "matrix", 0, kAnaColumns - 3, ItemOfResultColumn(opt.matrixColumn)));
  opt.histogramUnit = static_cast<HistogramUnit>(
      IntOption(args, "hist", 0, static_cast<int>(HistogramUnit::ShowInterval),
                static_cast<int>(opt.histogramUnit)));
  opt.countWordSense = !args.flag("no-count-word-sense");
  opt.totalCalInput = args.flag("total-cal-input");
  opt.useCollisionCheck = args.flag("collision-check");

  PlayDataSettings load;
  if (args.value("select-ch")) {
    load.SelectCH = true;
    load.UseCh = IntOption(args, "select-ch", 1, 12, 1) - 1;
  }
  load.InputStartTime = args.flag("input-start-time");

  StderrPrompt prompt;
  const std::shared_ptr<PlayData> data =
      LoadPlayDataForAnalysis(args.positional()[0], load, &prompt);
  ReadingCache readings = data->readingCache;  // the run adds what it looks up

  AnalysisEngine engine;
  engine.setOptions(opt);
  std::string failure;
  AnalysisHost host;
  host.message = [&](const std::string& caption, const std::string& text, PromptIcon icon) {
    if (icon == PromptIcon::Error)
      failure = text;
    else
      prompt.message(caption, text, icon);
  };
  // Only the final results are printed: the run frees the play data's lines as it reads them.
  if (!AnalyzePlayDataOnce(engine, *data, readings, host))
    throw std::runtime_error(failure.empty() ? "analysis failed" : failure);

  if (format == "json") {
    std::cout << RenderAnalysisJson(engine) << "\n";
  } else if (format == "csv") {
    std::cout << DisplayText(RenderGridCsv(engine.tableTexts()));  // UTF-8 here, not a file
  } else {
    std::vector<std::vector<std::string>> rows;
    for (auto& row : engine.tableTexts())
      if (rows.empty() || (!row.empty() && !row[0].empty())) rows.push_back(std::move(row));
    std::cout << DisplayText(RenderTextTable(rows));
  }
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write the result to standard output");
  return 0;
}

const CommandRegistrar kAnalyze(
    "analyze",
    "INPUT [--over-char-line N] [--input-up-limit N] [--disabled-time N] [--disabled-cal N] "
    "[--lower-time N] "
    "[--no-count-word-sense] [--total-cal-input] [--collision-check] [--matrix K] [--hist K] "
    "[--select-ch N] "
    "[--input-start-time] [--format json|csv|table]    analyse a log and print the result table",
    RunAnalyze);

}  // namespace

}  // namespace scriv::cli
