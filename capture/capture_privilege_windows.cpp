#include <windows.h>

#include "capture/capture_privilege.h"

namespace scriv {

bool CanOpenCaptureSocket() { return true; }

std::string CaptureGrantLine(const std::string&) {
  return "※管理者として実行してください。";
}

bool RaiseCaptureThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
}

}  // namespace scriv
