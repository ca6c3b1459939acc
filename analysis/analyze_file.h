#pragma once
// "Load and analyse" as the command line and the analysis window share it: a log file read as
// the main window reads it, the replay loader run over it with the Replay window's default
// settings, and one analysis run over the resulting play data list.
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
// runs the replay loader over it. prompt receives the load warnings (may be null).
// Throws FileError when the file cannot be read, std::runtime_error when the load fails.
void LoadPlayDataFile(const std::string& path, const PlayDataSettings& settings, PlayData& out,
                      Prompt* prompt = nullptr);

// Runs the analysis over the play data list. Readings come from the loader's reading cache,
// then from GetReading; the names of the snapshot table from the member name map.
bool AnalyzePlayData(AnalysisEngine& engine, PlayData& data, AnalysisHost host = {});

}  // namespace scriv
