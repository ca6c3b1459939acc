/*
 * Builds short-lived LANs by running the ip tool, and starts, awaits and observes programs inside
 * their namespaces. Lan's constructor makes the bridge namespace first and then wires each host to
 * it, stopping at the first error, which ok() reports; its destructor deletes whatever was added.
 * Enter moves just the calling thread, whereas Spawn moves the forked child. The WaitForUdp
 * functions poll the kernel's counters under /proc rather than the sockets, so a test can wait for
 * traffic handled by another process.
 */
#include "tests/netns/netns.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace scriv::netns {
namespace {

// Numbers the LANs of this process so that their namespace names differ; atomic, so LANs may be
// numbered from several threads.
std::atomic<int> g_counter{0};

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The pointers lead into the strings of args, which must outlive the result and stay unchanged.
// The closing null is what exec needs to find the end.
std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

std::string IpTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (IsExecutable(p)) return p;
  return {};
}

std::string UnavailableReason() {
  if (geteuid() != 0) return "network namespace tests need root";
  if (IpTool().empty()) return "the `ip` tool (iproute2) is missing";
  if (access("/proc/self/ns/net", R_OK) != 0) return "no network namespace support";
  return {};
}

int Run(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  int pipeFds[2];
  // Close-on-exec drops the child's original pipe ends, while the copies made by adddup2 stay open
  // as its stdout and stderr.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  auto args = Argv(argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the loop below, or read would never see the end of the
  // data.
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
  // The loop ends when the last copy of the write end is closed, at once if the spawn failed.
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  if (output != nullptr) *output = text;
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RemoveStale() {
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return;
  // Names are collected first and deleted after closedir, so the directory does not change through
  // these deletions while it is being read.
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    // sscanf does not count %n in its result, so used > 0 is the proof that the dash after the pid
    // matched. "scriv03-4321-br" gives nn 3, pid 4321 and used 13.
    int nn = 0, pid = 0, used = 0;
    // scriv<NN>-<pid>-<role>
    if (std::sscanf(e->d_name, "scriv%d-%d-%n", &nn, &pid, &used) == 2 && used > 0 && pid > 0) {
      // Signal 0 only probes. ESRCH alone means that the process is gone; a permission error means
      // that it exists. This process's own LANs are therefore spared.
      if (kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(e->d_name);
    }
  }
  closedir(dir);
  const std::string ip = IpTool();
  for (auto& name : stale) Run({ip, "netns", "del", name});
}

Lan::Lan(int hosts, int net) {
  error_ = UnavailableReason();
  if (!error_.empty()) return;
  // The limit of 200 hosts keeps host addresses clear of .255, the broadcast address.
  if (hosts < 1 || hosts > 200 || net < 0 || net > 255) {
    error_ = "bad namespace LAN size";
    return;
  }
  RemoveStale();
  char prefix[64];
  // The first LAN of process 4321 gets "scriv00-4321-", hence "scriv00-4321-br" and
  // "scriv00-4321-host1". RemoveStale parses this form, so both must change together. The number
  // repeats after 100 LANs, by which time the earlier holder must be gone.
  std::snprintf(prefix, sizeof prefix, "scriv%02d-%d-", g_counter.fetch_add(1) % 100,
                static_cast<int>(getpid()));
  prefix_ = prefix;
  bridge_ = prefix_ + "br";
  const std::string ip = IpTool();
  auto add = [&](const std::string& ns) {
    std::string out;
    if (Run({ip, "netns", "add", ns}, &out) != 0) {
      error_ = "ip netns add " + ns + " failed: " + out;
      return false;
    }
    // Recorded only after success, so the destructor deletes nothing that this object did not add.
    created_.push_back(ns);
    return true;
  };
  if (!add(bridge_)) return;
  // IpIn fills error_ on failure, so a bare return is enough to make ok() false.
  if (!IpIn(bridge_, {"link", "add", "br0", "type", "bridge"}) ||
      !IpIn(bridge_, {"link", "set", "br0", "up"}))
    return;
  const std::string subnet = "10.77." + std::to_string(net) + ".";
  for (int k = 1; k <= hosts; ++k) {
    Host h;
    h.index = k;
    h.ns = prefix_ + "host" + std::to_string(k);
    h.address = subnet + std::to_string(k);
    h.broadcast = subnet + "255";
    if (!add(h.ns)) return;
    const std::string peer = "h" + std::to_string(k);
    // Both ends are created inside the namespaces: nothing appears in the machine's own.
    if (!IpIn(h.ns,
              {"link", "add", "eth0", "type", "veth", "peer", "name", peer, "netns", bridge_}) ||
        !IpIn(bridge_, {"link", "set", peer, "master", "br0"}) ||
        !IpIn(bridge_, {"link", "set", peer, "up"}) ||
        !IpIn(h.ns, {"addr", "add", h.address + "/24", "broadcast", h.broadcast, "dev", "eth0"}) ||
        !IpIn(h.ns, {"link", "set", "lo", "up"}) || !IpIn(h.ns, {"link", "set", "eth0", "up"}))
      return;
    // Added only once fully wired. After a failed build host(k) throws for the hosts that are not
    // in the list.
    hosts_.push_back(h);
  }
}

Lan::~Lan() {
  const std::string ip = IpTool();
  // Hosts first (their veth pairs go with them), the bridge last.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) Run({ip, "netns", "del", *it});
}

bool Lan::IpIn(const std::string& ns, const std::vector<std::string>& args) {
  std::vector<std::string> argv{IpTool(), "-n", ns};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  if (Run(argv, &out) == 0) return true;
  std::string cmd;
  for (auto& a : argv) cmd += a + " ";
  error_ = cmd + "failed: " + out;
  return false;
}

// Unlike IpIn this leaves error_ alone, so a failed command here or in AddAddress does not turn
// ok() false.
bool Lan::Ip(int k, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv{IpTool(), "-n", host(k).ns};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, output) == 0;
}

bool Lan::AddAddress(int k, const std::string& cidr) {
  return Ip(k, {"addr", "add", cidr, "dev", "eth0"});
}

Enter::Enter(const std::string& ns) {
  // A network namespace belongs to a thread, so thread-self is used; /proc/self would show that of
  // the main thread.
  original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (original_ >= 0 && target >= 0) ok_ = setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) close(target);
}

Enter::~Enter() {
  if (original_ < 0) return;
  // setns acts on the calling thread, so the object must be destroyed on the thread that made it.
  if (ok_ && setns(original_, CLONE_NEWNET) != 0) {
    // Staying in the test namespace would send later traffic to the wrong place.
    std::fprintf(stderr, "cannot return to the original network namespace\n");
    std::abort();
  }
  close(original_);
}

// A valid pid does not prove that the program started: the child exits with 126 when it cannot
// enter the namespace and 127 when exec fails, and Wait reports that.
pid_t Spawn(const std::string& ns, const std::vector<std::string>& argv,
            const std::string& outputFile) {
  if (argv.empty()) return -1;
  const std::string nsPath = "/run/netns/" + ns;
  auto args = Argv(argv);
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  int nsFd = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (nsFd < 0) return -1;
  int outFd = -1;
  if (!outputFile.empty()) {
    outFd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0) {
      close(nsFd);
      return -1;
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (setns(nsFd, CLONE_NEWNET) != 0) _exit(126);
    if (outFd >= 0) {
      dup2(outFd, STDOUT_FILENO);
      dup2(outFd, STDERR_FILENO);
    }
    // execv does not search PATH, so argv[0] must be a path.
    execv(args[0], args.data());
    _exit(127);
  }
  close(nsFd);
  if (outFd >= 0) close(outFd);
  return pid;
}

int Wait(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Looked at before the deadline, so even a 1 ms timeout yields the real status of a child that
    // has already ended.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Also reached for a pid that is not a child or was reaped before, so -1 does not always mean
    // killed here.
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be ignored, so this blocking call ends and leaves no zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// The receive queue lengths of the UDP sockets of pid's network namespace (/proc/<pid>/net/udp);
// nullopt when pid is gone.
std::optional<std::vector<unsigned long>> UdpReceiveQueues(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
  if (!in) return std::nullopt;
  std::vector<unsigned long> out;
  std::string line;
  std::getline(in, line);  // titles
  while (std::getline(in, line)) {
    // "  sl: local_address rem_address st tx_queue:rx_queue ..."
    std::istringstream f(line);
    std::string sl, local, remote, st, queues;
    if (!(f >> sl >> local >> remote >> st >> queues)) continue;
    // The part after the colon is the receive queue in hexadecimal: "00000000:00000A00" gives
    // 2560.
    const std::size_t colon = queues.find(':');
    if (colon != std::string::npos)
      out.push_back(std::stoul(queues.substr(colon + 1), nullptr, 16));
  }
  return out;
}

// The UDP counters of a network namespace from its snmp file ("Udp:" line of names, then one of
// values); nullopt when it cannot be read.
std::optional<std::map<std::string, unsigned long>> UdpCounters(const std::string& snmpPath) {
  std::ifstream in(snmpPath);
  std::string names, values;
  while (std::getline(in, names)) {
    // The colon in the prefix keeps "UdpLite:" lines out. The values line is read only after the
    // names line has matched.
    if (names.rfind("Udp:", 0) != 0 || !std::getline(in, values)) continue;
    std::map<std::string, unsigned long> out;
    std::istringstream n(names), v(values);
    std::string name, value;
    n >> name;  // "Udp:"
    v >> value;
    while (n >> name && v >> value) out[name] = std::stoul(value);
    return out;
  }
  return std::nullopt;
}

std::string SnmpOf(pid_t pid) { return "/proc/" + std::to_string(pid) + "/net/snmp"; }

// A datagram dropped because the receive buffer was full counts as arrived too. A counter that the
// kernel does not list counts as 0.
unsigned long Arrivals(const std::map<std::string, unsigned long>& c) {
  auto get = [&](const char* name) {
    const auto it = c.find(name);
    return it == c.end() ? 0ul : it->second;
  };
  return get("InDatagrams") + get("NoPorts") + get("IgnoredMulti") + get("RcvbufErrors");
}

// True while pid runs; an ended child is left for Wait to reap.
bool Alive(pid_t pid) {
  siginfo_t info{};
  // waitid fails when pid is not a child of this process; then signal 0 tells whether it exists.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return kill(pid, 0) == 0;
  // With WNOHANG and no ended child waitid succeeds and leaves si_pid 0.
  return info.si_pid == 0;
}

}  // namespace

bool WaitForUdpSent(pid_t pid, unsigned long count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto counters = UdpCounters(SnmpOf(pid));
    // An ended child keeps its /proc entry until it is reaped, so reading the counters is not
    // proof enough that it runs. An ended process gives false even if count was reached.
    if (!counters || !Alive(pid)) return false;
    if (const auto it = counters->find("OutDatagrams");
        it != counters->end() && it->second >= count)
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The counters run from the creation of the namespace, so count is a total and not the number
// arriving after the call.
bool WaitForUdpArrivals(const std::string& ns, unsigned long count,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::optional<std::map<std::string, unsigned long>> counters;
    {
      // The block ends before the sleep, so the thread is back in its own namespace while it
      // waits.
      Enter in(ns);  // the calling thread's own view of /proc/.../net
      if (!in.ok()) return false;
      counters = UdpCounters("/proc/thread-self/net/snmp");
    }
    if (counters && Arrivals(*counters) >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool WaitForUdpDrained(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int quietLooks = 0;
  unsigned long lastArrivals = 0;
  for (;;) {
    const auto queues = UdpReceiveQueues(pid);
    const auto counters = UdpCounters(SnmpOf(pid));
    if (!queues || !counters || !Alive(pid)) return false;
    // lastArrivals starts at 0, so the first look is quiet only if nothing has arrived in the
    // namespace yet.
    bool quiet = Arrivals(*counters) == lastArrivals;
    for (unsigned long q : *queues) quiet = quiet && q == 0;
    lastArrivals = Arrivals(*counters);
    // A single look that finds a filled queue or a new arrival starts the count again. Six quiet
    // looks in a row, 20 ms apart, span five pauses.
    quietLooks = quiet ? quietLooks + 1 : 0;
    if (quietLooks > 5) return true;  // 100 ms
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace scriv::netns
