#pragma once
// The pipe protocol between the program and the capture helper (the small process that alone
// holds the capture privilege). Each frame is a 4-byte little-endian length, then that many
// bytes: a type byte and its body. Numbers are little-endian; a text is a 4-byte length and its
// bytes. The program sends commands on the helper's standard input; the helper answers every
// command with the events it caused and then one State frame, and sends kept datagrams and the
// capture threads' status texts as they come.
//
// The reader takes any bytes: a frame that is too long, too short for its type or has bytes
// left over is an error, never a crash or an unbounded allocation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/filter.h"
#include "capture/pcap_capture.h"
#include "capture/raw_capture.h"
#include "core/prompt.h"

namespace scriv::helper {

// Upper bound of one frame's length field (a datagram of 65,535 bytes and its address fit).
inline constexpr std::uint32_t kMaxFrame = 1u << 20;

enum class Type : std::uint8_t {
  // Commands (program to helper).
  UseRaw = 1,        // the raw variant, its card list refreshed
  UsePcap = 2,       // the packet-library variant, its devices searched
  RefreshCards = 3,  // the card list read again
  SelectCard = 4,    // i32 index
  SelectDevice = 5,  // i32 index
  Settings = 6,      // the filter settings
  Start = 7,         // RawOnClick
  Stop = 8,          // RawOffClick
  // Events (helper to program).
  Datagram = 32,       // i64 arrival (steady clock, ns), source, i32 port, text
  Status = 33,         // text
  Message = 34,        // caption, text, u8 icon
  OwnAddress = 35,     // the card's address and its subnet's directed broadcast
  CheckDupExcept = 36,  // tick DupExcept
  State = 37,          // the reply that ends every command
  Lost = 38,           // u64 packets the kernel or the library dropped (before the drop notice)
};

struct DatagramEvent {
  std::int64_t arrivalNs = 0;
  std::string source;
  int port = 0;
  std::string text;
  bool operator==(const DatagramEvent&) const = default;
};

struct MessageEvent {
  std::string caption;
  std::string text;
  PromptIcon icon = PromptIcon::Information;
  bool operator==(const MessageEvent&) const = default;
};

struct OwnAddressEvent {
  std::string address;
  std::string broadcast;
  bool operator==(const OwnAddressEvent&) const = default;
};

enum class Running : std::uint8_t { None = 0, Raw = 1, Pcap = 2 };

// What the program mirrors of the helper's captures after each command.
struct State {
  bool privileged = false;  // the helper can open capture sockets
  bool useWinsock = true;
  Running running = Running::None;
  std::vector<CaptureCard> cards;
  int selectedCard = -1;
  std::vector<PcapDevice> devices;
  int selectedDevice = -1;
};
bool operator==(const State& a, const State& b);

// One decoded frame.
struct Frame {
  Type type{};
  std::string body;
};

// Encoders: the whole frame, length included.
std::string EncodeEmpty(Type type);
std::string EncodeIndex(Type type, int index);
std::string EncodeSettings(const CaptureSettings& s);
std::string EncodeDatagram(const DatagramEvent& d);
std::string EncodeText(Type type, const std::string& text);
std::string EncodeLost(std::uint64_t packets);
std::string EncodeMessage(const MessageEvent& m);
std::string EncodeOwnAddress(const OwnAddressEvent& a);
std::string EncodeState(const State& s);

// Decoders of a frame's body; nullopt when the body does not fit its type.
std::optional<int> DecodeIndex(std::string_view body);
std::optional<CaptureSettings> DecodeSettings(std::string_view body);
std::optional<DatagramEvent> DecodeDatagram(std::string_view body);
std::optional<std::string> DecodeText(std::string_view body);
std::optional<std::uint64_t> DecodeLost(std::string_view body);
std::optional<MessageEvent> DecodeMessage(std::string_view body);
std::optional<OwnAddressEvent> DecodeOwnAddress(std::string_view body);
std::optional<State> DecodeState(std::string_view body);

// Cuts a byte stream into frames.
class FrameReader {
 public:
  enum class Result { Frame, NeedMore, Bad };
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame. Bad (for good: the stream is out of step) when a length is 0 or
  // above kMaxFrame.
  Result Next(Frame& out);
  std::size_t buffered() const { return buffer_.size() - offset_; }

 private:
  std::string buffer_;
  std::size_t offset_ = 0;
  bool bad_ = false;
};

}  // namespace scriv::helper
