#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "capture/capture_privilege.h"

namespace scriv {

bool CanOpenCaptureSocket() {
  const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool RaiseCaptureThreadPriority() {
  // A thread's nice value is its own on Linux (setpriority with the thread id).
  constexpr int kCaptureNice = -10;
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, tid, kCaptureNice) == 0;
}

std::string CaptureGrantLine(const std::string& program) {
  return "※記録の権限を与えるには、管理者で次を実行してください：\nsudo setcap "
         "cap_net_raw,cap_net_admin+ep " +
         program;
}

}  // namespace scriv
