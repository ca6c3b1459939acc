/*
 * Feeds the namespace tests from two sides: files written by other processes are polled and parsed
 * into records, and datagrams are gathered from listener sets that live inside host namespaces.
 * TestLan remembers the pid of each successful Spawn, and its destructor ends those programs
 * before the scratch folder goes. Receivers keeps one listener set per host; Listen creates it, so
 * it has to come before set() for that host.
 */
#include "tests/netns/lan_helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/cap_file.h"
#include "core/record_text.h"

namespace scriv::netns {

using namespace std::chrono_literals;

namespace {

// mojiren-sim's log escapes: \\ \n \r \t.
std::string UnescapeSimLog(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      // An unknown escape yields the character itself, which is also how a doubled backslash
      // becomes one. A lone backslash at the very end goes through the else branch and is kept.
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WaitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds timeout, pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    int status = 0;
    // A successful waitpid reaps the child, so its exit status is no longer there for a later
    // Wait. The file is searched once more because the text may have been written between the look
    // above and the exit.
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
      return ReadFile(path).find(text) != std::string::npos;
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<SimSent> ReadSimLog(const std::string& path) {
  std::vector<SimSent> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string time, to, port, payload;
    std::getline(f, time, '\t');
    std::getline(f, to, '\t');
    std::getline(f, port, '\t');
    std::getline(f, payload);
    // std::stod and std::stoi throw when a field holds no number, as on an empty line.
    out.push_back({std::stod(time), to, std::stoi(port), UnescapeSimLog(payload)});
  }
  return out;
}

std::vector<CapRecord> ReadCapRecords(const std::string& path) {
  std::vector<CapRecord> out;
  for (const auto& line : ReadLogFile(path)) {
    CapRecord r;
    std::string escaped;
    if (!ParseCaptureRecord(line, r.time, r.source, r.port, escaped)) continue;
    r.payload = UnescapePayload(escaped);
    out.push_back(std::move(r));
  }
  return out;
}

TestLan::TestLan(int hosts, int net, const std::string& tag) : lan_(hosts, net) {
  if (!lan_.ok()) return;
  static int counter = 0;
  const std::string folder =
      (std::filesystem::temp_directory_path() /
       ("scriv-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
          .string();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  // create_directories returns true only when it made the folder; otherwise folder_ stays empty
  // and ok() is false.
  if (std::filesystem::create_directories(folder, ec)) folder_ = folder;
}

// lan_ is destroyed after this body, so the programs are ended before their namespaces are
// deleted.
TestLan::~TestLan() {
  for (pid_t p : running_) Wait(p, 1ms);  // reaps it, killing it when it still runs
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

pid_t TestLan::Spawn(int k, const std::vector<std::string>& argv, const std::string& outputFile) {
  const pid_t p = netns::Spawn(host(k).ns, argv, outputFile);
  if (p > 0) running_.push_back(p);
  return p;
}

pid_t TestLan::StartSim(const std::string& sim, int k, const std::vector<std::string>& args,
                        const std::string& log) {
  std::vector<std::string> argv{sim, "--address", host(k).address, "--log", log};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(k, argv, log + ".out");
}

UdpStatus Receivers::Listen(int k, const std::vector<int>& ports) {
  Enter in(lan_.host(k).ns);
  if (!in.ok()) return {EINVAL, "cannot enter the namespace of host " + std::to_string(k)};
  auto& set = sets_[k];
  if (!set) set = std::make_unique<UdpListenerSet>();
  for (int port : ports) {
    UdpStatus st = set->Add(lan_.host(k).address, static_cast<std::uint16_t>(port), k);
    // Ports added before the failing one stay in the set.
    if (!st.ok()) return st;
  }
  return {};
}

const std::vector<Received>& Receivers::Collect(std::size_t atLeast,
                                                std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  // With atLeast 0 the loop lasts the whole wait. The count is checked after each round over all
  // hosts, so more than atLeast may come back.
  while (std::chrono::steady_clock::now() < until) {
    for (auto& [k, set] : sets_) {
      set->WaitForDatagrams(10ms);
      for (auto& d : set->TakeAll()) received_.push_back({k, lan_.host(k).address, std::move(d)});
    }
    if (atLeast != 0 && received_.size() >= atLeast) break;
  }
  return received_;
}

void Receivers::Clear() {
  for (auto& [k, set] : sets_) set->TakeAll();
  received_.clear();
}

}  // namespace scriv::netns
