// control WORD[,ARG] --address A: sends one linked-control word as a master instance at address A
// does: the word in code page 932, one datagram to 255.255.255.255 on the control port, from the
// control port of A when it is free (else from another port of A). The word must be one of the
// command table's; nothing is sent otherwise.
#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/codec.h"
#include "core/protocol.h"
#include "link/control_sender.h"
#include "link/control_table.h"
#include "net/udp.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage = "usage: scrivlog-cli control WORD[,ARG] --address A";

int RunControl(const std::vector<std::string>& argv) {
  Args args(argv, {"address"}, {});
  if (args.positional().size() != 1) throw UsageError(kUsage);
  const std::string word = args.positional()[0];
  if (MatchControl(word).empty())
    throw UsageError("not a linked-control word: \"" + word + "\" (" + kUsage + ")");
  const std::string address = args.required("address");
  if (!IsIpv4Address(address)) throw UsageError("--address must be an IPv4 address");
  if (!FindLocalIpv4(address)) throw std::runtime_error("this machine has no address " + address);

  const std::string bytes = EncodeCp932(word);
  UdpStatus status;
  if (auto endpoint = UdpListener::Open(address, kControlPort, &status)) {
    status = endpoint->SendTo(kControlBroadcastAddress, kControlPort, bytes, true);
  } else {
    // The control port is held (a recorder of this machine): the word leaves from another port.
    UdpSender sender(address);
    status = sender.status().ok()
                 ? sender.SendTo(kControlBroadcastAddress, kControlPort, bytes, true)
                 : sender.status();
  }
  if (!status.ok()) throw std::runtime_error(status.message);
  return 0;
}

const CommandRegistrar kControl("control",
                                "WORD[,ARG] --address A    send one linked-control word as a "
                                "master at address A would",
                                RunControl);

}  // namespace

}  // namespace scriv::cli
