#include "replay/voice_protocol.h"

#include <charconv>

namespace scriv {

std::string EngineReadyCommand() { return "READY\n\n"; }
std::string EngineOpenCommand(const std::string& path) { return "CMD\nOPEN\n" + path + "\n"; }
std::string EngineGetLenCommand() { return "CMD\nGETLEN\n"; }
std::string EnginePitchCommand(const std::string& ratio) { return "CMD\nPITCH\n" + ratio + "\n"; }
std::string EngineSetPosCommand(std::int64_t seconds) {
  return "CMD\nSETPOS\n" + std::to_string(seconds) + "\n";
}
std::string EnginePlayCommand(int handle) { return "CMD\nPLAY\n" + std::to_string(handle) + "\n"; }
std::string EngineStopCommand() { return "CMD\nSTOP\n\n"; }
std::string EngineCloseCommand() { return "CMD\nCLOSE\n\n"; }
std::string EngineGetStartPosCommand() { return "CMD\nGETSTARTPOS\n"; }
std::string EngineQuitCommand() { return "CMD\nQUIT\n\n"; }

std::vector<std::string> DatagramLines(std::string_view datagram) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < datagram.size()) {
    std::size_t end = datagram.find('\n', at);
    std::string_view line =
        datagram.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

std::optional<EngineCommand> ParseEngineCommand(std::string_view datagram) {
  const std::vector<std::string> lines = DatagramLines(datagram);
  if (lines.empty()) return std::nullopt;
  if (lines[0] == "READY") return EngineCommand{"READY", {}};
  if (lines[0] != "CMD" || lines.size() < 2 || lines[1].empty()) return std::nullopt;
  return EngineCommand{lines[1], lines.size() > 2 ? lines[2] : std::string()};
}

std::optional<EngineReply> ParseEngineReply(std::string_view datagram) {
  const std::vector<std::string> lines = DatagramLines(datagram);
  if (lines.size() < 2) return std::nullopt;
  EngineReply r;
  r.first = lines[0];
  r.value = lines[1];
  if (r.first == "READY")
    r.kind = EngineReplyKind::Ready;
  else if (r.first == "LEN")
    r.kind = EngineReplyKind::Len;
  else if (r.first == "STARTPOS")
    r.kind = EngineReplyKind::StartPos;
  return r;
}

std::string EngineReadyReply() { return "READY\n\n"; }
std::string EngineLenReply(const std::string& length) { return "LEN\n" + length + "\n"; }
std::string EngineStartPosReply(std::int64_t seconds) {
  return "STARTPOS\n" + std::to_string(seconds) + "\n";
}

std::string EnginePositionReport(std::int64_t hundredths) {
  return "POS\n" + std::to_string(hundredths) + "\n";
}

std::optional<std::int64_t> ParseEnginePositionReport(std::string_view datagram) {
  const std::vector<std::string> lines = DatagramLines(datagram);
  if (lines.size() < 2 || lines[0] != "POS") return std::nullopt;
  std::int64_t v = 0;
  const std::string& t = lines[1];
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace scriv
