#pragma once
// What the voice tests share: a small PCM wave file, a player that records its calls, and a
// sender that sends for real from a loopback socket.
#include <QHostAddress>
#include <QUdpSocket>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/datagram_sender.h"
#include "replay/voice_control.h"

namespace scriv::test {

// Writes a silent 8 kHz mono 16-bit wave file of `seconds` seconds.
inline void WriteSilentWave(const std::string& path, int seconds) {
  const std::uint32_t rate = 8000, bytes = rate * 2 * static_cast<std::uint32_t>(seconds);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);  // bytes per second
  u16(2);         // block align
  u16(16);        // bits
  f.write("data", 4);
  u32(bytes);
  const std::string silence(bytes, '\0');
  f.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

// Records the player's calls as text; opens what `openable` allows.
class FakeVoicePlayer : public VoicePlayer {
 public:
  std::vector<std::string> calls;
  bool openable = true;
  std::int64_t lengthMs = 600000;
  bool Open(const std::string& path, std::string* error) override {
    calls.push_back("open " + path);
    open_ = openable;
    if (!open_ && error) *error = "refused";
    return open_;
  }
  void Close() override {
    if (open_) calls.push_back("close");
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  std::int64_t LengthMs() const override { return open_ ? lengthMs : 0; }
  void SetSpeed(int t) override { calls.push_back("speed " + std::to_string(t)); }
  void SeekMs(std::int64_t ms) override { calls.push_back("seek " + std::to_string(ms)); }
  void Play() override { calls.push_back("play"); }
  void Stop() override { calls.push_back("stop"); }

 private:
  bool open_ = false;
};

// Sends from one socket on 127.0.0.1; refuses any other address (nothing leaves the machine).
class LoopbackSender : public DatagramSender {
 public:
  LoopbackSender() { socket_.bind(QHostAddress::LocalHost, 0); }
  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool,
                    int) override {
    if (address != "127.0.0.1") return false;
    return socket_.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()),
                                 QHostAddress::LocalHost,
                                 static_cast<quint16>(port)) == static_cast<qint64>(bytes.size());
  }
  using DatagramSender::sendDatagram;

 private:
  QUdpSocket socket_;
};

}  // namespace scriv::test
