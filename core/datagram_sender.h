#pragma once
// Sends one datagram to the network. Every part of the program that sends (membership answers,
// the replay engine, linked control words) goes through this interface; the desktop program and
// scrivlog-cli give it a real UDP socket, tests a recording fake.
#include <string>
#include <string_view>

namespace scriv {

class DatagramSender {
 public:
  // fromListenerPort: send from the local listener bound to that port (its port becomes the
  // source port); kFromClient sends from the main UDP client.
  static constexpr int kFromClient = 0;
  virtual ~DatagramSender() = default;
  // Returns whether the socket took the datagram.
  virtual bool sendDatagram(std::string_view bytes, const std::string& address, int port,
                            bool broadcast, int fromListenerPort = kFromClient) = 0;
  // Encodes UTF-8 text to code page 932 and sends it.
  bool sendText(std::string_view text, const std::string& address, int port, bool broadcast,
                int fromListenerPort = kFromClient);
};

}  // namespace scriv
