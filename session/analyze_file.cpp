#include "session/analyze_file.h"

#include <stdexcept>

#include "core/cap_file.h"
#include "core/mecab_reading.h"
#include "core/reading.h"
#include "session/link_state.h"
#include "session/replay_session.h"

namespace scriv {

std::shared_ptr<const PlayData> LoadPlayDataFile(const std::string& path,
                                                 const PlayDataSettings& settings, Prompt* prompt) {
  ReadReport report;
  const LineStore log = LoadLogFile(path, report);
  const LinkState link;
  ReplaySession session(link);
  session.setCaptureLog(&log);
  std::string status;
  LoadHooks hooks;
  hooks.setStatus = [&status](const std::string& s) { status = s; };
  session.setLoadHooks(std::move(hooks));
  LoadOptions options;
  options.fileName = path;
  options.SelectCH = settings.SelectCH;
  options.UseCh = settings.UseCh;
  options.InputStartTime = settings.InputStartTime;
  if (!session.Load(true, options, prompt)) throw std::runtime_error(path + ": " + status);
  return session.snapshot();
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

}  // namespace scriv
