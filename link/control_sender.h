#pragma once
// Sending a linked-control word: one datagram, the word in code page 932 with nothing around
// it, to 255.255.255.255 on the control port, from the control endpoint. Whether a word goes
// out at all (only in the master role, never on behalf of a received word) is the role's
// decision (LinkRole::broadcastControl); this only puts it on the wire.
#include <string>
#include <string_view>

#include "core/datagram_sender.h"

namespace scriv {

inline constexpr const char* kControlBroadcastAddress = "255.255.255.255";

class ControlBroadcaster {
 public:
  // destination: 255.255.255.255 on the LAN; tests give a loopback address.
  explicit ControlBroadcaster(DatagramSender& sender,
                              std::string destination = kControlBroadcastAddress);
  // Returns whether the socket took the datagram.
  bool Send(std::string_view word);
  const std::string& destination() const { return destination_; }

 private:
  DatagramSender& sender_;
  std::string destination_;
};

}  // namespace scriv
