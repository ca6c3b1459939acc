#pragma once
// What the Replay window's handlers do to the play data list and its tables: marks, the
// ColorList row swap, the position read from a time list row, the send-mode hints and the
// reload questions. Plain data in, plain data out; the window only shows the result.
#include <optional>
#include <string>
#include <vector>

#include "replay/play_data.h"
#include "replay/replay_engine.h"

namespace scriv {

// "%10.13f,0.0.0.%d,0,%s" (start) or ",1," (end) of the mark time, channel entry index, label.
std::string MarkLine(double time, int channelIndex, bool end, const std::string& label);
// Inserts a line before the first line whose time is at or after `time`; false when none is.
bool InsertMark(LineStore& lines, double time, const std::string& line);
// Deletes the first line whose time is at or after `time` and whose port is 0 or 1.
bool DeleteMark(LineStore& lines, double time);

// The first and second click of a ColorList row swap (rows 1 and below, columns 0 and 1).
struct ColorSwap {
  bool pending = false;
  std::size_t row = 0;
  ColorRow cells;
  // Returns true when the click counted (the grid must then be repainted).
  bool Click(std::vector<ColorRow>& list, int row, int column);
};

// Status text for a VBroadcastEnabled state.
const char* SendModeHint(SendMode mode);

inline constexpr const char* kReloadCaption = "更新";
inline constexpr const char* kReloadWhilePlaying =
    "再生を停止しないと、更新できません。\r\n\r\n停止して更新しますか？";
inline constexpr const char* kReloadEditedCaption = "読み込みについて";
inline constexpr const char* kReloadEdited =
    "再生画面のデータは編集されています。\r\n編集結果が消えますが、読み込みなおしますか？\r\n\r\n("
    "書き出しで保存ができます。）";
inline constexpr const char* kMarkPrompt = "表示メッセージを指定してください。";
inline constexpr const char* kStartMarkCaption = "開始マークの追加";
inline constexpr const char* kEndMarkCaption = "終了マークの追加";
inline constexpr const char* kRangeMarkCaption = "マークの追加";

}  // namespace scriv
