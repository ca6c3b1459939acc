#include "link/control_table.h"

#include <array>

#include "core/text.h"

namespace scriv {

namespace {

using A = ControlAction;
constexpr std::array kTable{
    ControlEntry{"go_Slave", false, A::TakeReceiverRole},
    ControlEntry{"go_Join", false, A::Join},
    ControlEntry{"go_Leave", false, A::Leave},
    ControlEntry{"go_Save", false, A::Save},
    ControlEntry{"go_PlayW", false, A::OpenReplayWindow},
    ControlEntry{"go_Stop", false, A::Stop},
    ControlEntry{"go_Open", false, A::Open},
    ControlEntry{"go_Rec", false, A::Record},
    ControlEntry{"go_Clear", false, A::Clear},
    ControlEntry{"go_PStop", false, A::ReplayStop},
    ControlEntry{"go_Reload", false, A::ReplayReload},
    ControlEntry{"go_PRun", false, A::ReplayPlay},
    ControlEntry{"go_Mon", false, A::ShowMonitor},
    ControlEntry{"go_Ana", false, A::OpenAnalysis},
    ControlEntry{"go_ViewW", false, A::OpenView},
    ControlEntry{"go_GraphW", false, A::Draw},
    ControlEntry{"go_PSave", false, A::ReplaySave},
    ControlEntry{"go_FilePropW", false, A::FileProperties},
    ControlEntry{"go_RawOn", false, A::RawOn},
    ControlEntry{"go_RawOff", false, A::RawOff},
    ControlEntry{"go_Analyze", false, A::Analyze},
    ControlEntry{"go_AnalyzeEx", false, A::AnalyzeEx},
    ControlEntry{"run_MARK_0,", true, A::MarkBegin},
    ControlEntry{"run_MARK_1,", true, A::MarkOneSecond},
    ControlEntry{"run_MARK_5,", true, A::MarkFiveSeconds},
    ControlEntry{"run_MARK_end", false, A::MarkEnd},
    ControlEntry{"go_Open2,", true, A::OpenFile},
    ControlEntry{"go_Save2,", true, A::SaveFile},
    ControlEntry{"go_Spd,", true, A::Speed},
    ControlEntry{"go_Pos,", true, A::Position},
    ControlEntry{"go_Analyze,", true, A::AnalyzeScript},
    ControlEntry{"go_AnalyzeEx,", true, A::AnalyzeExScript},
    ControlEntry{"go_Mem,", true, A::HeaderRecord},
};

}  // namespace

std::span<const ControlEntry> ControlTable() { return kTable; }

std::string_view ControlWord(ControlAction action) {
  for (const ControlEntry& e : kTable)
    if (e.action == action) return e.text;
  return {};
}

std::vector<ControlCommand> MatchControl(std::string_view text) {
  std::vector<ControlCommand> out;
  for (const ControlEntry& e : kTable) {
    if (e.prefixed) {
      if (text.starts_with(e.text))
        out.push_back({e.action, std::string(text.substr(e.text.size()))});
    } else if (text == e.text) {
      out.push_back({e.action, {}});
    }
  }
  return out;
}

bool NamesStartFolderFile(ControlAction action) {
  return action == A::OpenFile || action == A::SaveFile || action == A::AnalyzeScript ||
         action == A::AnalyzeExScript;
}

int ControlNumber(std::string_view argument) { return StrToIntDef(argument, 0); }

MemArgument ParseMemArgument(std::string_view argument) {
  MemArgument out;
  const std::size_t comma = argument.find(',');
  const std::string_view address = argument.substr(0, comma);
  // "%[^,]" matches no empty field: the scan stops there and both stay empty.
  if (address.empty()) return out;
  out.address = CutChars(address, kMemAddressChars);
  if (comma == std::string_view::npos) return out;
  std::string_view rest = argument.substr(comma + 1);
  rest = rest.substr(0, rest.find('\n'));
  out.text = CutChars(rest, kMemTextChars);
  return out;
}

}  // namespace scriv
