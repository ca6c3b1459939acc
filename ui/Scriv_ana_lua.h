#pragma once
// The windows' side of the Lua host: the analysis window's result table, matrices and graph,
// the voice window, and (for the export window's runs) a progress page. Both the analysis
// window's "拡張解析" and the export window's script runs use this one implementation.
#include <functional>
#include <memory>
#include <string>

#include "analysis/lua_host.h"

class TAnalyzeWnd;
class TPlayVoice;
namespace scriv {
struct PlayData;
}

class AnaLuaWindows : public scriv::LuaWindows {
 public:
  // analysis and voice may be null: their functions then do nothing (or report nothing).
  AnaLuaWindows(TAnalyzeWnd* analysis, TPlayVoice* voice,
                std::shared_ptr<const scriv::PlayData> playData);

  // The export window's progress page (ProgressDlg); unset: nothing.
  std::function<void(const std::string& text, int percent)> progress;

  // Shows what the script changed so far in the result table and the graph. Called while the
  // script runs (with the window's pending events) and at its end.
  void Sync();

  int RowCount() override;
  std::string GetCell(int column, int row) override;
  void SetCell(int column, int row, const std::string& text) override;
  void SetColumnCount(int count) override;
  void TitlesChanged() override;
  int MemberPos(const std::string& ip) override;
  void DataInit() override;
  void DataStore(const std::string& ip, int column, int time, scriv::MetricMode mode,
                 int value) override;
  void DataStoreMatrix(const std::string& ip, const std::string& partners, int column, double value,
                       scriv::MetricMode mode) override;
  void MatrixUpdate() override;
  void InitMatrixs() override;
  void InitPlot() override;
  void PlotData(int x, int reset, int y, int withMean, int member) override;
  std::string SoundFile() override;
  int SoundOffset() override;
  int SoundSpeed() override;
  int SoundDelay() override;
  void OpenSoundFile(const std::string& path) override;
  void CloseSoundFile() override;
  void Progress(const std::string& text, int percent) override;

 private:
  TAnalyzeWnd* ana_;
  TPlayVoice* voice_;
  std::shared_ptr<const scriv::PlayData> playData_;
  bool tableDirty_ = false;
};
