#pragma once
// The sound engine's datagrams, for both ends: the commands Scrivlog sends to port 20450, the
// replies the engine sends to port 20451 and the position reports it sends while playing. All
// are UTF-8 text of lines separated by LF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol.h"

namespace scriv {

inline constexpr int kSoundEngineReplyPort = kVoiceReplyPort;              // 20451
inline constexpr int kSoundEngineCommandPort = kSoundEngineReplyPort - 1;  // 20450
inline constexpr const char* kSoundEngineLocalAddress = "127.0.0.1";
inline constexpr const char* kSoundEngineBroadcastAddress = "255.255.255.255";
// The engine announces itself with this line on its standard output once it listens (the
// title the program waits for after starting it).
inline constexpr const char* kSoundEngineTitle = "Scrivlog Sound Engine";

// ---- Commands ----
std::string EngineReadyCommand();                          // "READY\n\n"
std::string EngineOpenCommand(const std::string& path);    // "CMD\nOPEN\n" path "\n"
std::string EngineGetLenCommand();                         // "CMD\nGETLEN\n"
std::string EnginePitchCommand(const std::string& ratio);  // "CMD\nPITCH\n" ratio "\n"
std::string EngineSetPosCommand(std::int64_t seconds);     // "CMD\nSETPOS\n%Li\n"
std::string EnginePlayCommand(int handle);                 // "CMD\nPLAY\n%i\n"
std::string EngineStopCommand();                           // "CMD\nSTOP\n\n"
std::string EngineCloseCommand();                          // "CMD\nCLOSE\n\n"
std::string EngineGetStartPosCommand();                    // "CMD\nGETSTARTPOS\n"
std::string EngineQuitCommand();                           // "CMD\nQUIT\n\n"

// The lines of a datagram as a list of lines reads them: split at LF (a CR before it is
// dropped); a final LF ends the last line without starting another.
std::vector<std::string> DatagramLines(std::string_view datagram);

// A command as the engine reads it: "READY", or the word after "CMD" with its argument line.
struct EngineCommand {
  std::string name;  // READY, OPEN, GETLEN, PITCH, SETPOS, PLAY, STOP, CLOSE, GETSTARTPOS, QUIT
  std::string argument;
};
// nullopt for anything else.
std::optional<EngineCommand> ParseEngineCommand(std::string_view datagram);

// ---- Replies ----
enum class EngineReplyKind { Ready, Len, StartPos, Other };
struct EngineReply {
  EngineReplyKind kind = EngineReplyKind::Other;
  std::string first;  // the first line
  std::string value;  // the second line
};
// nullopt when the datagram has fewer than two lines.
std::optional<EngineReply> ParseEngineReply(std::string_view datagram);
std::string EngineReadyReply();                         // "READY\n\n"
std::string EngineLenReply(const std::string& length);  // "LEN\n" length "\n"
std::string EngineStartPosReply(std::int64_t seconds);  // "STARTPOS\n%lld\n"

// ---- Position reports (in place of the window message WM_APP + 1) ----
// "POS\n" + hundredths of a second + "\n", sent to the port given as the play command's handle.
std::string EnginePositionReport(std::int64_t hundredths);
std::optional<std::int64_t> ParseEnginePositionReport(std::string_view datagram);

}  // namespace scriv
