#include "link/control_sender.h"

#include "core/protocol.h"

namespace scriv {

ControlBroadcaster::ControlBroadcaster(DatagramSender& sender, std::string destination)
    : sender_(sender), destination_(std::move(destination)) {}

bool ControlBroadcaster::Send(std::string_view word) {
  return sender_.sendText(word, destination_, kControlPort, /*broadcast=*/true, kControlPort);
}

}  // namespace scriv
