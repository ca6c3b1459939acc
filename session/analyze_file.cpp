#include "session/analyze_file.h"

#include <stdexcept>

#include "core/cap_file.h"
#include "core/mecab_reading.h"
#include "core/reading.h"

namespace scriv {

namespace {

std::shared_ptr<PlayData> LoadFile(const std::string& path, const PlayDataSettings& settings,
                                   Prompt* prompt, bool windowTables) {
  // What a replay session's first load from the capture log does, without its send thread
  // and replay engine (nothing here replays; the engine's indexes are of no use): a fresh play
  // data list whose colour list holds its title row, loaded with the Replay window's defaults
  // and linking off. The log read here is read by nobody else: its lines become the list.
  ReadReport report;
  LineStore log = LoadLogFile(path, report);
  auto data = std::make_shared<PlayData>();
  data->ColorList.push_back({"IP", "名前", "色番号"});
  ForwardingLists fwd;
  PlayDataLoader loader(*data, fwd);
  loader.disposableLog = &log;
  loader.windowTables = windowTables;
  loader.prompt = prompt;
  std::string status;
  loader.hooks.setStatus = [&status](const std::string& s) { status = s; };
  loader.options.fileName = path;
  loader.options.SelectCH = settings.SelectCH;
  loader.options.UseCh = settings.UseCh;
  loader.options.InputStartTime = settings.InputStartTime;
  if (!loader.LoadPlayData(true)) throw std::runtime_error(path + ": " + status);
  return data;
}

}  // namespace

std::shared_ptr<const PlayData> LoadPlayDataFile(const std::string& path,
                                                 const PlayDataSettings& settings, Prompt* prompt) {
  return LoadFile(path, settings, prompt, true);
}

std::shared_ptr<PlayData> LoadPlayDataForAnalysis(const std::string& path,
                                                        const PlayDataSettings& settings,
                                                        Prompt* prompt) {
  std::shared_ptr<PlayData> data = LoadFile(path, settings, prompt, false);
  data->TimeList2.clear();
  return data;
}

void LoadPlayDataFile(const std::string& path, const PlayDataSettings& settings, PlayData& out,
                      Prompt* prompt) {
  out = *LoadPlayDataFile(path, settings, prompt);
}

AnalysisInput AnalysisInputFor(const PlayData& data, ReadingCache& cache) {
  AnalysisInput in;
  in.playData = &data.lines;
  in.memberName = [&data](const std::string& ip) { return data.memberNames.value(ip); };
  in.readingCache = &cache;
  in.readingFallback = [](const std::string& text) { return GetReading(text); };
  in.multiChannel = data.multiChannel;
  return in;
}

AnalysisInput AnalysisInputFor(const std::shared_ptr<const PlayData>& data, ReadingCache& cache) {
  static const PlayData kNoData;
  AnalysisInput in = AnalysisInputFor(data ? *data : kNoData, cache);
  if (data) in.playDataOwner = std::shared_ptr<const void>(data, &data->lines);
  return in;
}

bool AnalyzePlayData(AnalysisEngine& engine, const std::shared_ptr<const PlayData>& data,
                     ReadingCache& cache, AnalysisHost host) {
  return engine.RunAnalysis(AnalysisInputFor(data, cache), std::move(host));
}

bool AnalyzePlayData(AnalysisEngine& engine, const PlayData& data, ReadingCache& cache,
                     AnalysisHost host) {
  return engine.RunAnalysis(AnalysisInputFor(data, cache), std::move(host));
}

bool AnalyzePlayData(AnalysisEngine& engine, PlayData& data, AnalysisHost host) {
  return AnalyzePlayData(engine, data, data.readingCache, std::move(host));
}

bool AnalyzePlayDataOnce(AnalysisEngine& engine, PlayData& data, ReadingCache& cache,
                         AnalysisHost host) {
  AnalysisInput in = AnalysisInputFor(data, cache);
  in.disposablePlayData = &data.lines;
  return engine.RunAnalysis(in, std::move(host));
}

}  // namespace scriv
