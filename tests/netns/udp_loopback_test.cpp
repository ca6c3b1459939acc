// UdpListener, UdpListenerSet and UdpSender on the loopback interface only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "net/udp.h"
#include "net/udp_network.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

// Collects datagrams until `count` arrived or the time is up.
std::vector<UdpDatagram> Collect(UdpListenerSet& set, std::size_t count,
                                 std::chrono::milliseconds timeout = 3000ms) {
  std::vector<UdpDatagram> got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    set.WaitForDatagrams(50ms);
    for (auto& d : set.TakeAll()) got.push_back(std::move(d));
  }
  return got;
}

// A plain socket holding 127.0.0.1 or 0.0.0.0 at a port, as another program would.
struct Holder {
  int fd = -1;
  std::uint16_t port = 0;
  explicit Holder(in_addr_t address) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Holder() { close(fd); }
};

// Flush: what waited in the sockets is queued when it returns; Take hands it on in chunks and
// leaves the wake descriptor readable while some wait; a quiet set flushes too.
TEST(UdpLoopback, FlushQueuesWhatWaitedAndTakeHandsOnInChunks) {
  UdpListenerSet set;
  EXPECT_TRUE(set.Flush(1000ms));  // nothing at all arrives
  ASSERT_TRUE(set.Add("127.0.0.1", 0).ok());
  UdpSender sender("127.0.0.1");
  constexpr std::size_t kCount = 1000;
  for (std::size_t i = 0; i < kCount; ++i)
    ASSERT_TRUE(sender.SendTo("127.0.0.1", set.Ports().at(0), std::to_string(i), false).ok());
  ASSERT_TRUE(set.Flush(2000ms));
  EXPECT_EQ(set.queued(), kCount);
  std::size_t next = 0;
  while (set.queued() > 0) {
    pollfd p{set.wakeFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 0), 1);
    const auto chunk = set.Take(300);
    ASSERT_LE(chunk.size(), 300u);
    for (const UdpDatagram& d : chunk) EXPECT_EQ(d.payload, std::to_string(next++));
  }
  EXPECT_EQ(next, kCount);
  pollfd p{set.wakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

// A receiver that got no processor while a flood came (here its process is stopped): its next
// pass runs out of rounds with datagrams still waiting in the busy socket. A datagram sent to
// another socket after all of them must still come after them, and each socket keeps its order.
TEST(UdpLoopback, WhatAPassLeftInASocketKeepsItsPlaceBeforeLaterDatagrams) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the forced receive buffer (root)";
  constexpr int kBefore = 12000, kAfter = 2000;  // more than one pass takes from a socket
  int ports[2], result[2];
  ASSERT_EQ(pipe(ports), 0);
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The receiver thread is this process's only other thread, so stopping the process stops it.
    int report[3] = {-1, -1, 0};  // datagrams, place of the lone one, busy socket in order
    try {
      UdpListenerSet set;
      if (set.Add("127.0.0.1", 0).ok() && set.Add("127.0.0.1", 0).ok()) {
        const std::uint16_t p[2] = {set.Ports().at(0), set.Ports().at(1)};
        if (write(ports[1], p, sizeof p) == sizeof p) {
          const auto got = Collect(set, kBefore + 1 + kAfter, 20000ms);
          report[0] = static_cast<int>(got.size());
          report[2] = 1;
          int next = 0;
          for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].localPort == p[1]) {
              report[1] = static_cast<int>(i);
            } else if (got[i].payload != std::to_string(next++)) {
              report[2] = 0;
            }
          }
        }
      }
    } catch (...) {
    }
    _exit(write(result[1], report, sizeof report) == sizeof report ? 0 : 1);
  }
  std::uint16_t p[2] = {};
  pollfd r{ports[0], POLLIN, 0};
  ASSERT_EQ(poll(&r, 1, 5000), 1);
  ASSERT_EQ(read(ports[0], p, sizeof p), static_cast<ssize_t>(sizeof p));
  ASSERT_EQ(kill(child, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  UdpSender sender("127.0.0.1");
  for (int i = 0; i < kBefore; ++i)
    ASSERT_TRUE(sender.SendTo("127.0.0.1", p[0], std::to_string(i), false).ok());
  ASSERT_TRUE(sender.SendTo("127.0.0.1", p[1], "lone", false).ok());
  for (int i = kBefore; i < kBefore + kAfter; ++i)
    ASSERT_TRUE(sender.SendTo("127.0.0.1", p[0], std::to_string(i), false).ok());
  ASSERT_EQ(kill(child, SIGCONT), 0);
  int report[3] = {};
  pollfd w{result[0], POLLIN, 0};
  const bool answered = poll(&w, 1, 30000) == 1 &&
                        read(result[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  if (!answered) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  for (int fd : {ports[0], ports[1], result[0], result[1]}) close(fd);
  ASSERT_TRUE(answered);
  EXPECT_EQ(report[0], kBefore + 1 + kAfter);
  EXPECT_EQ(report[1], kBefore) << "the lone datagram's place";
  EXPECT_EQ(report[2], 1) << "the busy socket's datagrams out of their order";
}

// A consumer woken only through the wake descriptor while a stream keeps arriving (the
// receiver signals a queue only when it was empty; Take signals again while some are left, and
// under a flood the receiver's passes are spaced): every datagram reaches it, in order, and no
// wake-up is lost on the way.
TEST(UdpLoopback, AConsumerWokenByTheDescriptorGetsAWholeStream) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0).ok());
  const std::uint16_t port = set.Ports().at(0);
  constexpr int kCount = 20000;
  std::thread sending([port] {
    UdpSender sender("127.0.0.1");
    for (int i = 0; i < kCount; ++i) {
      EXPECT_TRUE(sender.SendTo("127.0.0.1", port, std::to_string(i), false).ok());
      if (i % 64 == 0) std::this_thread::sleep_for(50us);
    }
  });
  int next = 0;
  bool inOrder = true;
  while (next < kCount && inOrder) {
    pollfd p{set.wakeFd(), POLLIN, 0};
    if (poll(&p, 1, 3000) != 1) break;  // datagrams may wait with nothing signalled
    for (const UdpDatagram& d : set.Take(50)) {
      inOrder = inOrder && d.payload == std::to_string(next);
      ++next;
    }
  }
  sending.join();
  EXPECT_TRUE(inOrder) << "out of order before " << next;
  EXPECT_EQ(next, kCount) << set.queued() << " queued without a wake-up";
}

TEST(UdpLoopback, DeliversBytesSenderAndLocalPortInOrder) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 7).ok());
  const std::uint16_t port = set.Ports().at(0);
  ASSERT_NE(port, 0);
  UdpSender sender("127.0.0.1");
  ASSERT_TRUE(sender.status().ok()) << sender.status().message;
  const std::vector<std::string> payloads = {"first", std::string("\x82\xa0,\0x", 5), "",
                                             std::string(60000, 'z')};
  for (auto& p : payloads) ASSERT_TRUE(sender.SendTo("127.0.0.1", port, p, false).ok());
  auto got = Collect(set, payloads.size());
  ASSERT_EQ(got.size(), payloads.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].payload, payloads[i]) << i;
    EXPECT_EQ(got[i].senderAddress, "127.0.0.1");
    EXPECT_EQ(got[i].senderPort, sender.localPort());
    EXPECT_EQ(got[i].localPort, port);
    EXPECT_EQ(got[i].destinationAddress, "127.0.0.1");
    EXPECT_EQ(got[i].tag, 7);
    EXPECT_FALSE(got[i].truncated);
    if (i > 0) {
      EXPECT_GE(got[i].arrival, got[i - 1].arrival);
    }
  }
}

TEST(UdpLoopback, BindFailsWhenThePortIsHeld) {
  Holder onAddress(htonl(INADDR_LOOPBACK));
  Holder onAny(htonl(INADDR_ANY));
  UdpStatus st;
  auto first = UdpListener::Open("127.0.0.1", 0, &st);
  ASSERT_TRUE(first) << st.message;
  for (std::uint16_t port : {onAddress.port, onAny.port, first->localPort()}) {
    auto l = UdpListener::Open("127.0.0.1", port, &st);
    EXPECT_FALSE(l) << port;
    EXPECT_EQ(st.error, EADDRINUSE);
    EXPECT_NE(st.message.find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << st.message;
  }
}

TEST(UdpLoopback, BindRejectsAddressesTheMachineDoesNotHave) {
  struct Case {
    const char* address;
    int error;
  } cases[] = {{"192.0.2.1", EADDRNOTAVAIL},
               {"not an address", EINVAL},
               {"", EINVAL},
               {"127.0.0.1.5", EINVAL}};
  for (auto& c : cases) {
    UdpStatus st;
    EXPECT_FALSE(UdpListener::Open(c.address, 0, &st)) << c.address;
    EXPECT_EQ(st.error, c.error) << c.address;
    EXPECT_FALSE(st.message.empty());
  }
}

TEST(UdpLoopback, KeepsOnlyDatagramsForItsOwnAddress) {
  // 127.0.0.2 is another address of this machine (lo is 127.0.0.0/8): a listener bound to
  // 127.0.0.1 must not see what is sent there.
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0).ok());
  const std::uint16_t port = set.Ports().at(0);
  UdpSender sender;
  ASSERT_TRUE(sender.SendTo("127.0.0.2", port, "elsewhere", false).ok());
  ASSERT_TRUE(sender.SendTo("127.0.0.1", port, "mine", false).ok());
  auto got = Collect(set, 1);
  // Until the datagram for the other address has come and been dropped.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (set.Find(port)->filteredCount() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  for (auto& d : set.TakeAll()) got.push_back(d);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, "mine");
  EXPECT_EQ(set.Find(port)->filteredCount(), 1u);
}

TEST(UdpLoopback, OneThreadServesManyListenersWhileTheConsumerIsBusy) {
  constexpr int kListeners = 80, kEach = 100;
  UdpListenerSet set;
  for (int i = 0; i < kListeners; ++i) ASSERT_TRUE(set.Add("127.0.0.1", 0, i).ok());
  auto ports = set.Ports();
  ASSERT_EQ(ports.size(), static_cast<std::size_t>(kListeners));
  UdpSender sender("127.0.0.1");
  // The consumer takes nothing while the burst arrives.
  for (int n = 0; n < kEach; ++n)
    for (auto port : ports)
      ASSERT_TRUE(sender.SendTo("127.0.0.1", port, std::to_string(n), false).ok());
  pollfd p{set.wakeFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1) << "wake descriptor not readable";
  std::this_thread::sleep_for(200ms);
  auto got = Collect(set, static_cast<std::size_t>(kListeners * kEach), 5000ms);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kListeners * kEach));
  std::map<std::uint16_t, int> next;
  for (auto& d : got) {
    EXPECT_EQ(d.payload, std::to_string(next[d.localPort]++)) << "port " << d.localPort;
  }
  EXPECT_EQ(poll(&p, 1, 0), 0) << "wake descriptor still readable after TakeAll";
  EXPECT_FALSE(set.WaitForDatagrams(20ms));
}

TEST(UdpLoopback, RemoveAndFailedAddLeaveTheOthersWorking) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 1).ok());
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 2).ok());
  auto ports = set.Ports();
  const std::uint16_t kept = set.Find(ports[0])->localPort();
  const std::uint16_t removed = ports[1];
  Holder held(htonl(INADDR_LOOPBACK));
  UdpStatus st = set.Add("127.0.0.1", held.port, 3);
  EXPECT_EQ(st.error, EADDRINUSE);
  EXPECT_TRUE(set.Remove(removed));
  EXPECT_FALSE(set.Remove(removed));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(set.Find(removed), nullptr);
  // The removed port is free again.
  UdpStatus again;
  EXPECT_TRUE(UdpListener::Open("127.0.0.1", removed, &again)) << again.message;

  UdpSender sender;
  ASSERT_TRUE(sender.SendTo("127.0.0.1", kept, "still here", false).ok());
  auto got = Collect(set, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].localPort, kept);
  set.Clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.queued(), 0u);
}

TEST(UdpLoopback, SendFromAListenerUsesItsPort) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 22).ok());
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 18).ok());
  auto ports = set.Ports();
  const UdpListener* from = set.Find(ports[0]);
  ASSERT_TRUE(from->SendTo("127.0.0.1", ports[1], "join", false).ok());
  auto got = Collect(set, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].senderPort, ports[0]);
  EXPECT_EQ(got[0].localPort, ports[1]);
}

// Replay sends from its own thread while the main thread rebinds (the user picks another
// address) and closes the listeners. Every send must either go out or fail cleanly; under the
// sanitizers a send racing with a socket being replaced shows up as a use after free.
TEST(UdpNetworkThreads, SendsFromAnotherThreadSurviveRebindAndClose) {
  Holder target(htonl(INADDR_LOOPBACK));
  UdpNetwork net;
  struct NoProgress : ListenerBinder::Progress {
    void beforeBind(const ListenerBinding&) override {}
  } progress;
  Holder probe(htonl(INADDR_LOOPBACK));  // a free port for the listener, released below
  const int listenPort = probe.port;
  close(probe.fd);
  probe.fd = -1;
  const std::vector<ListenerBinding> plan{{"p", listenPort, listenPort, false, false}};

  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  std::thread replay([&] {
    for (int i = 0; !done; ++i) {
      // Alternately from the client and from the listener, as replay and answers do.
      const int from = i % 2 ? listenPort : DatagramSender::kFromClient;
      if (net.sendDatagram("x", "127.0.0.1", target.port, false, from)) ++sent;
    }
  });
  for (int i = 0; i < 300; ++i) {
    net.bind(i % 2 ? "127.0.0.1" : "127.0.0.2", plan, progress);
    net.sendDatagram("y", "127.0.0.1", target.port, false, DatagramSender::kFromClient);
    if (i % 3 == 0) net.closeAll();
  }
  done = true;
  replay.join();
  EXPECT_GT(sent.load(), 0);
}

TEST(UdpAddressTable, HasLoopbackAndComputesBroadcasts) {
  auto lo = FindLocalIpv4("127.0.0.1");
  ASSERT_TRUE(lo);
  EXPECT_TRUE(lo->loopback);
  EXPECT_EQ(lo->mask, "255.0.0.0");
  EXPECT_EQ(lo->broadcast, "127.255.255.255");
  EXPECT_GT(lo->interfaceIndex, 0u);
  EXPECT_FALSE(FindLocalIpv4("192.0.2.77"));
}

TEST(UdpAddressTable, FirstDnsServer) {
  struct Case {
    const char* text;
    std::optional<std::string> server;
  } cases[] = {
      {"# generated\nsearch example\nnameserver 10.0.0.53\nnameserver 10.0.0.54\n", "10.0.0.53"},
      {"nameserver fe80::1\n  nameserver   192.168.0.1  # router\n", "192.168.0.1"},
      {"; nameserver 1.1.1.1\noptions ndots:1\n", std::nullopt},
      {"", std::nullopt},
  };
  char path[] = "/tmp/scriv-resolv-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (auto& c : cases) {
    std::ofstream(path, std::ios::trunc) << c.text;
    EXPECT_EQ(FirstDnsServer(path), c.server) << c.text;
  }
  std::remove(path);
  EXPECT_EQ(FirstDnsServer("/nonexistent/resolv.conf"), std::nullopt);
}

TEST(UdpSender, ReportsBadDestinationsAndUnknownLocalAddress) {
  UdpSender sender;
  EXPECT_EQ(sender.SendTo("nowhere", 9, "x", false).error, EINVAL);
  UdpSender bound("192.0.2.1");
  EXPECT_EQ(bound.status().error, EADDRNOTAVAIL);
  EXPECT_EQ(bound.SendTo("127.0.0.1", 9, "x", false).error, EADDRNOTAVAIL);
}

}  // namespace
}  // namespace scriv
