#pragma once
// What the namespace tests share on top of netns.h: a LAN with a scratch folder and the
// programs started on it, reading mojiren-sim's --log and a recorded .cap, and receivers
// (plain listener sets bound on chosen ports of chosen hosts) that collect what arrives.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/udp.h"
#include "tests/netns/netns.h"

namespace scriv::netns {

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Polls a file until it contains text. Gives up early when pid (if > 0) has ended.
bool WaitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds timeout, pid_t pid = -1);

// One datagram a mojiren-sim peer logged as sent (its --log: seconds<TAB>destination<TAB>port
// <TAB>payload, the payload with \\ \n \r \t escaped).
struct SimSent {
  double time = 0;  // seconds since the peer started
  std::string to;   // destination address
  int port = 0;
  std::string payload;  // UTF-8, unescaped
};
std::vector<SimSent> ReadSimLog(const std::string& path);

// One record of a .cap file, the payload unescaped (UTF-8).
struct CapRecord {
  double time = 0;
  std::string source;
  int port = 0;
  std::string payload;
};
// Every record of a .cap (or legacy .log) file that parses; header and mark records included.
std::vector<CapRecord> ReadCapRecords(const std::string& path);

// A namespace LAN for one test, with a scratch folder and the programs started on it: at the
// end the programs still running are killed, the folder is removed and the namespaces go.
class TestLan {
 public:
  // tag names the scratch folder (/tmp/scriv-<tag>-<pid>-<n>).
  TestLan(int hosts, int net, const std::string& tag);
  ~TestLan();
  TestLan(const TestLan&) = delete;
  TestLan& operator=(const TestLan&) = delete;

  bool ok() const { return lan_.ok() && !folder_.empty(); }
  std::string error() const {
    return lan_.ok() ? "cannot create the scratch folder" : lan_.error();
  }
  Lan& lan() { return lan_; }
  const Host& host(int k) const { return lan_.host(k); }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  // netns::Spawn on host k; the process is killed at the end if it still runs.
  pid_t Spawn(int k, const std::vector<std::string>& argv, const std::string& outputFile = {});
  // Starts the mojiren-sim at `sim` on host k with --address <host k> --log <log>, then args;
  // its own output goes to log + ".out".
  pid_t StartSim(const std::string& sim, int k, const std::vector<std::string>& args,
                 const std::string& log);

 private:
  Lan lan_;
  std::string folder_;
  std::vector<pid_t> running_;
};

// A datagram as one receiver host got it.
struct Received {
  int host = 0;             // receiving host's index
  std::string hostAddress;  // its address
  UdpDatagram datagram;
};

// Plain UDP receivers on hosts of a LAN: one listener set per host, opened inside the host's
// namespace on its own address, so each gets what is sent to that address, to the directed
// broadcast and to 255.255.255.255.
class Receivers {
 public:
  explicit Receivers(const Lan& lan) : lan_(lan) {}

  // Binds host k's address on each port. The first failure is returned (with what failed).
  UdpStatus Listen(int k, const std::vector<int>& ports);
  UdpListenerSet& set(int k) { return *sets_.at(k); }

  // Collects what arrives for up to `wait`, returning early once `atLeast` (when not 0)
  // datagrams have been collected in all since the last Clear. Returns all of them.
  const std::vector<Received>& Collect(std::size_t atLeast, std::chrono::milliseconds wait);
  // Forgets what was collected (and drops what is queued).
  void Clear();

 private:
  const Lan& lan_;
  std::map<int, std::unique_ptr<UdpListenerSet>> sets_;
  std::vector<Received> received_;
};

}  // namespace scriv::netns
