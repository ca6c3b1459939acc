/*
 * Carries a running script's table, matrix, graph and sound calls over to the analysis and voice
 * windows. Table changes go into the analysis window's engine_ at once and raise tableDirty_; the
 * grid itself is redrawn at the next Sync, so a thousand cell writes between two Syncs cost one
 * redraw. Matrix values also collect in engine_, but they are shown by MatrixUpdate or
 * InitMatrixs, not by Sync.
 */
#include "ui/Scriv_ana_lua.h"

#include "replay/play_data.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_playwave.h"

AnaLuaWindows::AnaLuaWindows(TAnalyzeWnd* analysis, TPlayVoice* voice,
                             std::shared_ptr<const scriv::PlayData> playData)
    : ana_(analysis), voice_(voice), playData_(std::move(playData)) {}

void AnaLuaWindows::Sync() {
  if (!ana_) return;
  if (tableDirty_) {
    ana_->ShowGrid(ana_->TAnalyzeList, ana_->engine_.tableTexts());
    tableDirty_ = false;
  }
  ana_->FlushChartPoints();
}

int AnaLuaWindows::RowCount() { return ana_ ? ana_->engine_.rowCount() : 0; }

std::string AnaLuaWindows::GetCell(int column, int row) {
  // The caller passes column before row while the engine takes row first, so the two are swapped
  // here.
  return ana_ ? ana_->engine_.cell(row, column) : std::string();
}

void AnaLuaWindows::SetCell(int column, int row, const std::string& text) {
  if (!ana_) return;
  ana_->engine_.SetCellText(row, column, text);
  tableDirty_ = true;
}

void AnaLuaWindows::SetColumnCount(int count) {
  if (!ana_) return;
  ana_->engine_.SetColumnCount(count);
  tableDirty_ = true;
}

void AnaLuaWindows::TitlesChanged() {
  if (ana_) ana_->ScriptTitlesChanged();
}

int AnaLuaWindows::MemberPos(const std::string& ip) {
  return ana_ ? ana_->engine_.FindMemberRow(ip, false) : -1;
}

void AnaLuaWindows::DataInit() {
  if (!ana_) return;
  ana_->engine_.LuaDataInit();
  tableDirty_ = true;
}

void AnaLuaWindows::DataStore(const std::string& ip, int column, int time, scriv::MetricMode mode,
                              int value) {
  if (!ana_) return;
  ana_->engine_.AddMetric(ip, static_cast<scriv::AnaColumn>(column), time, 0, mode, value);
  tableDirty_ = true;
}

void AnaLuaWindows::DataStoreMatrix(const std::string& ip, const std::string& partners, int column,
                                    double value, scriv::MetricMode mode) {
  if (!ana_) return;
  std::vector<std::string> list;
  std::size_t start = 0;
  // Splits at each comma and keeps empty parts: "a,,b" gives "a", "" and "b", and an empty string
  // gives one empty entry. In the last pass comma is npos, so the count is huge and substr stops
  // at the end of the string.
  for (;;) {
    const std::size_t comma = partners.find(',', start);
    list.push_back(partners.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ana_->engine_.AddPairMetric(ip, list, 0, mode, value, static_cast<scriv::AnaColumn>(column));
}

void AnaLuaWindows::MatrixUpdate() {
  if (ana_) ana_->ShowGrid(ana_->Matrix, ana_->engine_.matrixTexts());
}

void AnaLuaWindows::InitMatrixs() {
  if (!ana_) return;
  ana_->engine_.InitMatrices();
  MatrixUpdate();
}

void AnaLuaWindows::InitPlot() {
  if (ana_) ana_->InitPlot();
}

// member is the 0-based entry of PlotUser: member row member + 1.
void AnaLuaWindows::PlotData(int x, int reset, int y, int withMean, int member) {
  // reset and withMean arrive as integers: 1 or more means true, 0 or less means false.
  if (ana_) ana_->AddChartPoint(reset >= 1, withMean >= 1, member + 1, x, y);
}

std::string AnaLuaWindows::SoundFile() { return voice_ ? voice_->FileName() : std::string(); }
int AnaLuaWindows::SoundOffset() { return voice_ ? voice_->SelLen->value() : 0; }
int AnaLuaWindows::SoundSpeed() { return voice_ ? voice_->PlaySpeed->value() : 0; }
int AnaLuaWindows::SoundDelay() { return playData_ ? playData_->voiceOffset : 0; }

void AnaLuaWindows::OpenSoundFile(const std::string& path) {
  if (voice_) voice_->OpenSoundFile(path);
}

void AnaLuaWindows::CloseSoundFile() {
  if (voice_) voice_->CloseSoundFile();
}

void AnaLuaWindows::Progress(const std::string& text, int percent) {
  // Calling an empty std::function would throw, so an unset progress is skipped.
  if (progress) progress(text, percent);
}
