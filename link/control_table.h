#pragma once
// The linked-control words: the command table in its order, how a received text matches it, and
// how the arguments of the prefixed words are read.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scriv {

// What a linked receiver runs for a word, one value per entry of the table.
enum class ControlAction {
  TakeReceiverRole,  // "go_Slave"
  Join,              // "go_Join"
  Leave,             // "go_Leave"
  Save,              // "go_Save"
  OpenReplayWindow,  // "go_PlayW"
  Stop,              // "go_Stop"
  Open,              // "go_Open"
  Record,            // "go_Rec"
  Clear,             // "go_Clear"
  ReplayStop,        // "go_PStop"
  ReplayReload,      // "go_Reload"
  ReplayPlay,        // "go_PRun"
  ShowMonitor,       // "go_Mon"
  OpenAnalysis,      // "go_Ana"
  OpenView,          // "go_ViewW"
  Draw,              // "go_GraphW"
  ReplaySave,        // "go_PSave"
  FileProperties,    // "go_FilePropW"
  RawOn,             // "go_RawOn"
  RawOff,            // "go_RawOff"
  Analyze,           // "go_Analyze"
  AnalyzeEx,         // "go_AnalyzeEx"
  MarkBegin,         // "run_MARK_0," + label
  MarkOneSecond,     // "run_MARK_1," + label
  MarkFiveSeconds,   // "run_MARK_5," + label
  MarkEnd,           // "run_MARK_end"
  OpenFile,          // "go_Open2," + name
  SaveFile,          // "go_Save2," + name
  Speed,             // "go_Spd," + n
  Position,          // "go_Pos," + n
  AnalyzeScript,     // "go_Analyze," + name
  AnalyzeExScript,   // "go_AnalyzeEx," + name
  HeaderRecord,      // "go_Mem," + address + "," + text
};

struct ControlEntry {
  std::string_view text;  // the word; a prefixed word ends with its comma
  bool prefixed;          // matches a text that begins with `text`; the rest is the argument
  ControlAction action;
};

// The command table, in its order.
std::span<const ControlEntry> ControlTable();
// The wire word of an action (the prefixed ones with their comma).
std::string_view ControlWord(ControlAction action);

struct ControlCommand {
  ControlAction action;
  std::string argument;  // the text after a prefixed word; empty for exact words
  bool operator==(const ControlCommand&) const = default;
};

// Every entry the text matches, in table order (case-sensitive; exact words match only the
// whole text). No text matches more than one entry; an empty result means "ignore".
std::vector<ControlCommand> MatchControl(std::string_view text);

// Whether the action's argument names a file of the start folder.
bool NamesStartFolderFile(ControlAction action);

// A number argument ("go_Spd,", "go_Pos,"): the whole text as a decimal integer, 0 otherwise.
int ControlNumber(std::string_view argument);

// Capacities of the "go_Mem," fields, in characters.
inline constexpr std::size_t kMemAddressChars = 199;
inline constexpr std::size_t kMemTextChars = 1199;

struct MemArgument {
  std::string address;
  std::string text;
  bool operator==(const MemArgument&) const = default;
};
// Splits a "go_Mem," argument as "%[^,]%*c%[^\n]" does: the address up to the first comma, the
// text from the character after it to the end of the line; each cut to its capacity. An empty
// address (the argument begins with a comma) leaves both fields empty.
MemArgument ParseMemArgument(std::string_view argument);

}  // namespace scriv
