/*
 * Connects the log readers, the replay loader and the analysis engine. LoadPlayDataFile fills a
 * PlayData from a log file, and AnalyzePlayData then lends that data to one engine run.
 */
#include "analysis/analyze_file.h"

#include <stdexcept>

#include "core/cap_file.h"
#include "core/mecab_reading.h"
#include "replay/forwarding.h"

namespace scriv {

void LoadPlayDataFile(const std::string& path, const PlayDataSettings& settings, PlayData& out,
                      Prompt* prompt) {
  ReadReport report;
  const LineStore log = LoadLogFile(path, report);
  std::string status;
  ForwardingLists fwd;
  PlayDataLoader loader(out, fwd);
  loader.captureLog = &log;
  loader.prompt = prompt;
  loader.options.fileName = path;
  loader.options.SelectCH = settings.SelectCH;
  loader.options.UseCh = settings.UseCh;
  loader.options.InputStartTime = settings.InputStartTime;
  // Keeps the loader's latest status text, which becomes the reason in the exception below.
  loader.hooks.setStatus = [&status](const std::string& s) { status = s; };
  if (!loader.LoadPlayData(true)) throw std::runtime_error(path + ": " + status);
}

bool AnalyzePlayData(AnalysisEngine& engine, PlayData& data, AnalysisHost host) {
  AnalysisInput in;
  // The input holds pointers and references into data, not copies, so data must stay alive and in
  // place during the run.
  in.playData = &data.lines;
  in.memberName = [&data](const std::string& ip) { return data.memberNames.value(ip); };
  in.readingCache = &data.readingCache;
  in.readingFallback = [](const std::string& text) { return GetReading(text); };
  in.multiChannel = data.multiChannel;
  return engine.RunAnalysis(in, std::move(host));
}

}  // namespace scriv
