#include "capture/capture_privilege.h"

namespace scriv {

bool CanOpenCaptureSocket() { return true; }

std::string CaptureGrantLine(const std::string&) {
  return "※管理者として実行してください。";
}

// The Windows captures keep the thread priority they start with.
bool RaiseCaptureThreadPriority() { return false; }

}  // namespace scriv
