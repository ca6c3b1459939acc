#pragma once
// Test hosts in network namespaces: a small LAN that exists only for the duration of a test.
//
// NetnsLan creates one namespace per host and one for a bridge that joins them through veth
// pairs. Every address lives inside those namespaces (10.77.<net>.<k>/24), so what the tests
// send there, broadcasts included, never reaches a real network. Everything is removed when
// the object goes away; namespaces left by a crashed run are removed by the next one.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace scriv::netns {

// Empty when namespace tests can run here, otherwise the reason to skip them.
std::string UnavailableReason();

// Runs a program with an argument vector (no shell). Returns its exit status (-1 when it
// could not run); its stdout and stderr go to *output when given.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// Full path of the `ip` tool, or empty.
std::string IpTool();

struct Host {
  std::string ns;         // namespace name
  std::string address;    // 10.77.<net>.<k>
  std::string broadcast;  // 10.77.<net>.255
  int index = 0;          // k, from 1
};

class Lan {
 public:
  // hosts: number of hosts (1..200); net: third byte of the subnet.
  explicit Lan(int hosts, int net = 1);
  ~Lan();
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const Host& host(int k) const { return hosts_.at(static_cast<std::size_t>(k - 1)); }
  int size() const { return static_cast<int>(hosts_.size()); }
  const std::string& bridgeNamespace() const { return bridge_; }

  // Adds another address (CIDR text, e.g. "10.77.1.13/24") to host k's interface.
  bool AddAddress(int k, const std::string& cidr);
  // Runs `ip -n <host k> args...`.
  bool Ip(int k, const std::vector<std::string>& args, std::string* output = nullptr);

 private:
  bool IpIn(const std::string& ns, const std::vector<std::string>& args);
  std::string prefix_;
  std::string bridge_;
  std::vector<Host> hosts_;
  std::vector<std::string> created_;
  std::string error_;
};

// Moves the calling thread into a namespace until destroyed. Sockets made meanwhile stay in
// that namespace for their whole life, whichever thread uses them later.
class Enter {
 public:
  explicit Enter(const std::string& ns);
  ~Enter();
  Enter(const Enter&) = delete;
  Enter& operator=(const Enter&) = delete;
  bool ok() const { return ok_; }

 private:
  int original_ = -1;
  bool ok_ = false;
};

// Starts a program inside a namespace (fork, setns, exec; no shell); stdout and stderr go to
// outputFile when given. Returns the child's pid, or -1.
pid_t Spawn(const std::string& ns, const std::vector<std::string>& argv,
            const std::string& outputFile = {});
// Waits for a child; on timeout it is killed. Returns its exit status, or -1 when killed.
int Wait(pid_t pid, std::chrono::milliseconds timeout);

// Waits, up to timeout, until the network namespace of process pid has sent at least `count`
// UDP datagrams (its OutDatagrams counter). False on timeout or when pid has ended.
bool WaitForUdpSent(pid_t pid, unsigned long count, std::chrono::milliseconds timeout);
// Waits, up to timeout, until at least `count` UDP datagrams have arrived in namespace ns,
// whether a socket took them or none was there (InDatagrams + NoPorts + IgnoredMulti). False on
// timeout.
bool WaitForUdpArrivals(const std::string& ns, unsigned long count,
                        std::chrono::milliseconds timeout);
// Waits, up to timeout, until process pid has read everything that reached the UDP sockets of
// its network namespace: every receive queue empty, and no datagram arriving in the
// namespace, for 100 ms. False on timeout or when pid has ended.
bool WaitForUdpDrained(pid_t pid, std::chrono::milliseconds timeout);

// Removes namespaces named scriv<NN>-<pid>-... whose creating process is gone.
void RemoveStale();

}  // namespace scriv::netns
