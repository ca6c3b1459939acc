#include "capture/capture_privilege.h"

namespace scriv {

bool CanOpenCaptureSocket() { return true; }

std::string CaptureGrantLine(const std::string&) {
  return "※管理者として実行してください。";
}

}  // namespace scriv
