/*
 * Converts text to code page 932 and passes the bytes to sendDatagram, whose result it returns.
 */
#include "core/datagram_sender.h"

#include "core/codec.h"

namespace scriv {

bool DatagramSender::sendText(std::string_view text, const std::string& address, int port,
                              bool broadcast, int fromListenerPort) {
  return sendDatagram(EncodeCp932(text), address, port, broadcast, fromListenerPort);
}

}  // namespace scriv
