// mojiren-sim: a test peer that behaves on the wire as a Mojiren typist (or a Kumomo or Sorano
// client) does: it joins a work group, answers member searches, types lines character by
// character with backspaces and erasures, commits them, sends edit commands and leaves.
// Every datagram it sends can be logged for tests to compare with a recording.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/codec.h"
#include "core/network_namespace.h"
#include "core/protocol.h"
#include "core/text.h"
#include "net/udp.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<bool> g_stop{false};
extern "C" void OnSignal(int) { g_stop = true; }

const char* kHelp =
    "Usage: mojiren-sim --address A [options]\n"
    "A test peer that types like a captioning typist on a LAN.\n"
    "\n"
    "  --address A        local IPv4 address to use (required)\n"
    "  --broadcast B      broadcast address (default: the directed broadcast of A)\n"
    "  --channel N        channel 1..12 (default 1)\n"
    "  --group G          work group A..L or 1..12 (default A)\n"
    "  --name NAME        typist name (default \"Typist\")\n"
    "  --rate R           characters per second (default 8)\n"
    "  --text T           text file to type, or the text itself (lines split at newlines)\n"
    "  --lines N          number of lines to commit (default: every line of the text once)\n"
    "  --seconds S        stop after S seconds (default: no limit)\n"
    "  --seed N           random seed for backspaces, erasures and edit commands (default 1)\n"
    "  --mode M           mojiren | kumomo | sorano (default mojiren)\n"
    "  --to T             where typing goes in mojiren mode: members | broadcast (default "
    "members)\n"
    "  --join-wait MS     time to collect member answers before typing (default 300)\n"
    "  --linger MS        time to keep answering after the last line, before leaving (default 0)\n"
    "  --log FILE         write every datagram sent: "
    "seconds<TAB>destination<TAB>port<TAB>payload,\n"
    "                     the payload as UTF-8 with \\\\ \\n \\r \\t escaped\n"
    "  --help             this text\n"
    "\n"
    "Outside a network namespace of its own only loopback addresses are accepted, so that a\n"
    "test run never reaches a real LAN.\n";

const std::vector<std::string> kDefaultText = {
    "本日はお集まりいただきありがとうございます。",
    "これから会議を始めます。",
    "まず、資料の確認をお願いします。",
    "質問がある方は手を挙げてください。",
    "それでは、次の議題に移ります。",
};

struct Options {
  std::string address, broadcast, name = "Typist", text, mode = "mojiren", to = "members", log;
  int channel = 1, group = 1, lines = -1;
  double rate = 8, seconds = 0;
  unsigned seed = 1;
  int joinWaitMs = 300, lingerMs = 0;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "mojiren-sim: %s\n", message.c_str());
  std::exit(2);
}

bool ParseInt(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) Fail("option " + a + " needs a value (see --help)");
    std::string v = argv[++i];
    long n = 0;
    if (a == "--address")
      o.address = v;
    else if (a == "--broadcast")
      o.broadcast = v;
    else if (a == "--name")
      o.name = v;
    else if (a == "--text")
      o.text = v;
    else if (a == "--log")
      o.log = v;
    else if (a == "--mode")
      o.mode = v;
    else if (a == "--to")
      o.to = v;
    else if (a == "--channel") {
      if (!ParseInt(v, 1, 12, &n)) Fail("--channel must be 1..12");
      o.channel = static_cast<int>(n);
    } else if (a == "--group") {
      if (v.size() == 1 && v[0] >= 'A' && v[0] <= 'L')
        o.group = v[0] - 'A' + 1;
      else if (ParseInt(v, 1, 12, &n))
        o.group = static_cast<int>(n);
      else
        Fail("--group must be A..L or 1..12");
    } else if (a == "--lines") {
      if (!ParseInt(v, 0, 1000000, &n)) Fail("--lines must be a number of lines");
      o.lines = static_cast<int>(n);
    } else if (a == "--seed") {
      if (!ParseInt(v, 0, 4294967295L, &n)) Fail("--seed must be a non-negative number");
      o.seed = static_cast<unsigned>(n);
    } else if (a == "--join-wait") {
      if (!ParseInt(v, 0, 600000, &n)) Fail("--join-wait must be milliseconds");
      o.joinWaitMs = static_cast<int>(n);
    } else if (a == "--linger") {
      if (!ParseInt(v, 0, 600000, &n)) Fail("--linger must be milliseconds");
      o.lingerMs = static_cast<int>(n);
    } else if (a == "--rate" || a == "--seconds") {
      double d = 0;
      if (!scriv::ParseWholeDouble(v, d) || !(d >= 0) || d > 1e6) Fail(a + " must be a number");
      if (a == "--rate") {
        if (d <= 0) Fail("--rate must be above 0");
        o.rate = d;
      } else {
        o.seconds = d;
      }
    } else {
      Fail("unknown option " + a + " (see --help)");
    }
  }
  if (o.address.empty()) Fail("--address is required (see --help)");
  if (o.mode != "mojiren" && o.mode != "kumomo" && o.mode != "sorano")
    Fail("--mode must be mojiren, kumomo or sorano");
  if (o.to != "members" && o.to != "broadcast") Fail("--to must be members or broadcast");
  return o;
}

bool IsLoopback(const std::string& a) { return a.rfind("127.", 0) == 0; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::vector<std::string> Utf8Chars(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : text) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

std::string EscapeForLog(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

class Peer {
 public:
  explicit Peer(Options o) : o_(std::move(o)), sender_(o_.address), rng_(o_.seed) {
    base_ = scriv::ChannelBase(o_.channel);
    if (!o_.log.empty()) {
      log_.open(o_.log, std::ios::binary | std::ios::trunc);
      if (!log_) Fail("cannot write the log file " + o_.log);
    }
    if (!sender_.status().ok()) Fail(sender_.status().message);
  }

  int Run() {
    start_ = Clock::now();
    if (o_.seconds > 0)
      end_ = start_ +
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.seconds));
    if (o_.mode == "mojiren") {
      for (int suffix : {18, 22, 24}) {
        UdpStatus st =
            listeners_.Add(o_.address, static_cast<std::uint16_t>(base_ + suffix), suffix);
        if (!st) Fail(st.message);
      }
      Send(o_.broadcast, Port(22), o_.address + "," + o_.name + ",Req," + std::to_string(o_.group),
           listeners_.Find(Port(22)));
      PumpUntil(Clock::now() + std::chrono::milliseconds(o_.joinWaitMs));
    }
    TypeAll();
    if (o_.mode == "mojiren") {
      PumpUntil(Clock::now() + std::chrono::milliseconds(o_.lingerMs));
      Send(o_.broadcast, Port(24), o_.address + "," + o_.name + ",離脱", listeners_.Find(Port(24)));
    }
    log_.flush();
    return failures_ == 0 ? 0 : 1;
  }

 private:
  std::uint16_t Port(int suffix) const { return static_cast<std::uint16_t>(base_ + suffix); }
  bool Expired() const { return g_stop || (o_.seconds > 0 && Clock::now() >= end_); }

  void Send(const std::string& to, std::uint16_t port, const std::string& text,
            const scriv::UdpListener* from = nullptr) {
    const std::string bytes = scriv::EncodeCp932(text);
    const bool broadcast = to == o_.broadcast || to == "255.255.255.255";
    UdpStatus st = from != nullptr ? from->SendTo(to, port, bytes, broadcast)
                                   : sender_.SendTo(to, port, bytes, broadcast);
    if (!st) {
      std::fprintf(stderr, "mojiren-sim: %s\n", st.message.c_str());
      ++failures_;
      return;
    }
    if (log_.is_open()) {
      const double t = std::chrono::duration<double>(Clock::now() - start_).count();
      log_ << scriv::FormatFixed(t, 0, 6) << '\t' << to << '\t' << port << '\t'
           << EscapeForLog(text) << '\n';
    }
  }

  // Typing traffic goes to the known members, or to the broadcast address.
  void SendTraffic(int suffix, const std::string& text) {
    if (o_.mode == "mojiren" && o_.to == "members") {
      for (auto& [address, name] : members_)
        if (address != o_.address) Send(address, Port(suffix), text);
    } else {
      Send(o_.broadcast, Port(suffix), text);
    }
  }

  void Handle(const scriv::UdpDatagram& d) {
    const std::string text = scriv::DecodeCp932(d.payload);
    auto f = Fields(text);
    f.resize(5);
    if (d.tag == 22) {  // join request: address, name, "Req", group
      if (f[2] != "Req" || f[0].empty() || f[0] == o_.address) return;
      if (std::atoi(f[3].c_str()) != o_.group) return;
      members_[f[0]] = f[1];
      Send(f[0], Port(18), o_.address + "," + f[0] + "," + o_.name + ",Ans");
    } else if (d.tag == 18) {  // address, addressee, name, kind, number
      if (f[0].empty() || f[0] == o_.address) return;
      if (f[3] == "Req") {
        if (!f[4].empty() && std::atoi(f[4].c_str()) != o_.group) return;
        members_[f[0]] = f[2];
        Send(f[0], Port(18), o_.address + "," + f[0] + "," + o_.name + ",Ans");
      } else if (f[3] == "Ans" && f[1] == o_.address) {
        members_[f[0]] = f[2];  // answers are not answered, or two peers would never stop
      }
    } else if (d.tag == 24) {  // address, name, "離脱"
      members_.erase(f[0]);
    }
  }

  void PumpUntil(Clock::time_point deadline) {
    for (;;) {
      for (auto& d : listeners_.TakeAll()) Handle(d);
      if (g_stop) return;
      auto now = Clock::now();
      if (now >= deadline) return;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      if (o_.mode == "mojiren")
        listeners_.WaitForDatagrams(std::min(left + 1ms, std::chrono::milliseconds(50)));
      else
        std::this_thread::sleep_for(std::min(left + 1ms, std::chrono::milliseconds(50)));
    }
  }

  // One keystroke's worth of time, on absolute deadlines so the rate does not drift.
  void Tick() {
    ++ticks_;
    PumpUntil(typingStart_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(ticks_ / o_.rate)));
  }

  void Update(const std::string& current) {
    if (o_.mode == "mojiren")
      SendTraffic(21, o_.address + "," + current);
    else if (o_.mode == "kumomo")
      Send(o_.broadcast, scriv::kKumomoPort, "P" + o_.name + "," + current);
    // Sorano carries committed lines only.
  }

  void Commit(const std::string& line) {
    if (o_.mode == "mojiren") {
      SendTraffic(11, line.empty() ? "$改行$" : line);
      SendTraffic(21, o_.address + ",");
      if (Chance(0.1)) {
        static const char* kEdits[] = {"undo", "del", "cls"};
        SendTraffic(23, kEdits[std::uniform_int_distribution<int>(0, 2)(rng_)]);
      }
    } else if (o_.mode == "kumomo") {
      Send(o_.broadcast, scriv::kKumomoPort, "T" + o_.name + "," + line);
    } else {
      Send(o_.broadcast, scriv::kSoranoPort, line.empty() ? "\n" : line);
    }
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  void TypeLine(const std::string& line) {
    const auto chars = Utf8Chars(line);
    // At most one erasure per line: the line is typed up to a point, erased and typed again.
    const int erase = Chance(0.1) ? 1 : Chance(0.1) ? 2 : 0;  // 1 at once (ESC), 2 by BS
    const std::size_t erasePoint =
        chars.empty() ? 0 : std::uniform_int_distribution<std::size_t>(1, chars.size())(rng_);
    bool erased = false;
    std::vector<std::string> cur;
    auto text = [&] {
      std::string s;
      for (auto& c : cur) s += c;
      return s;
    };
    std::size_t i = 0;
    while (i < chars.size()) {
      if (Expired()) return;
      if (!erased && erase != 0 && i == erasePoint) {
        erased = true;
        if (erase == 2) {
          while (!cur.empty() && !Expired()) {
            cur.pop_back();
            Update(text());
            Tick();
          }
          if (o_.mode == "mojiren") SendTraffic(21, o_.address + ",●消去●");
        } else if (o_.mode == "mojiren") {
          SendTraffic(21, o_.address + ",○消去○");
        }
        cur.clear();
        i = 0;
        Tick();
        continue;
      }
      if (!cur.empty() && Chance(0.05)) {  // a typo taken back
        cur.pop_back();
        --i;
      } else {
        cur.push_back(chars[i++]);
      }
      Update(text());
      Tick();
    }
    if (!Expired()) Commit(line);
  }

  void TypeAll() {
    std::vector<std::string> text = kDefaultText;
    if (!o_.text.empty()) {
      std::ifstream in(o_.text, std::ios::binary);
      if (in) {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = SplitLines(scriv::DecodeTextFile(bytes));
      } else {
        text = SplitLines(o_.text);
      }
    }
    if (text.empty()) text.push_back("");
    const int count = o_.lines >= 0 ? o_.lines : static_cast<int>(text.size());
    typingStart_ = Clock::now();
    for (int n = 0; n < count && !Expired(); ++n)
      TypeLine(text[static_cast<std::size_t>(n) % text.size()]);
  }

  using UdpStatus = scriv::UdpStatus;
  Options o_;
  int base_ = scriv::kFirstChannelPort;
  scriv::UdpListenerSet listeners_;
  scriv::UdpSender sender_;
  std::mt19937 rng_;
  std::map<std::string, std::string> members_;
  std::ofstream log_;
  Clock::time_point start_, end_, typingStart_;
  long ticks_ = 0;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseArgs(argc, argv);
  auto local = scriv::FindLocalIpv4(o.address);
  if (!local) Fail("this machine has no address " + o.address);
  if (o.broadcast.empty()) o.broadcast = local->broadcast;
  if (!scriv::IsIpv4Address(o.broadcast)) Fail("--broadcast must be an IPv4 address");
  if (!scriv::InOwnNetworkNamespace() && (!IsLoopback(o.address) || !IsLoopback(o.broadcast)))
    Fail("outside a network namespace of its own only loopback addresses are used (got " +
         o.address + " / " + o.broadcast + ")");
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  Peer peer(o);
  return peer.Run();
}
