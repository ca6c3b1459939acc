#pragma once
// "Load and analyse" as the command line and the analysis window share it: a log file read as
// the main window reads it, loaded as a replay session loads it with the Replay window's
// default settings, and one analysis run over the resulting play data list.
#include <memory>
#include <string>

#include "analysis/analysis_engine.h"
#include "replay/play_data.h"

namespace scriv {

class Prompt;

// The loader settings the command line may change; everything else keeps its default.
struct PlayDataSettings {
  bool SelectCH = false;  // narrow to one channel
  int UseCh = 0;          // 0 for "1CH" ... 11 for "12CH"
  bool InputStartTime = false;
};

// Reads path (legacy reader when the extension is exactly ".log", else the .cap reader) and
// loads it as a replay session's first load from the capture log does, with the Replay
// window's default settings (no send thread: nothing here replays). prompt receives the load warnings (may be null).
// Throws FileError when the file cannot be read, std::runtime_error when the load fails.
std::shared_ptr<const PlayData> LoadPlayDataFile(const std::string& path,
                                                 const PlayDataSettings& settings,
                                                 Prompt* prompt = nullptr);
// The same for one analysis run and nothing else: the tables that only the windows read
// (TimeList2, InputLineList, the pair period lists) are neither built nor kept.
std::shared_ptr<PlayData> LoadPlayDataForAnalysis(const std::string& path,
                                                        const PlayDataSettings& settings,
                                                        Prompt* prompt = nullptr);
// The same as LoadPlayDataFile, into out.
void LoadPlayDataFile(const std::string& path, const PlayDataSettings& settings, PlayData& out,
                      Prompt* prompt = nullptr);

// What an analysis run reads of a loaded play data list: its lines, the names of its member
// table, readings from cache and then from GetReading. Both refer to data and cache.
AnalysisInput AnalysisInputFor(const PlayData& data, ReadingCache& cache);
// The same for a shared play data list, which the engine's snapshot table then reads after the
// run instead of keeping a copy of its lines.
AnalysisInput AnalysisInputFor(const std::shared_ptr<const PlayData>& data, ReadingCache& cache);

// Runs the analysis over a loaded play data list. Readings come from cache (which the caller
// seeds from the play data's reading cache; the run adds what it looks up), then from
// GetReading; the names of the snapshot table from the member name map.
bool AnalyzePlayData(AnalysisEngine& engine, const PlayData& data, ReadingCache& cache,
                     AnalysisHost host = {});
bool AnalyzePlayData(AnalysisEngine& engine, const std::shared_ptr<const PlayData>& data,
                     ReadingCache& cache, AnalysisHost host = {});
// The same with the play data's own reading cache.
bool AnalyzePlayData(AnalysisEngine& engine, PlayData& data, AnalysisHost host = {});
// The same for a run whose final results (the table, the matrices, the proof-reading text,
// the pair intervals, the histograms) are all that is read after it: data's play data list
// is emptied while the run reads it (AnalysisInput::disposablePlayData).
bool AnalyzePlayDataOnce(AnalysisEngine& engine, PlayData& data, ReadingCache& cache,
                         AnalysisHost host = {});

}  // namespace scriv
