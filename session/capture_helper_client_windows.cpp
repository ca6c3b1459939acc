#include "session/capture_helper_client.h"

namespace scriv {

std::string FindCaptureHelper() { return {}; }

std::unique_ptr<CaptureHelperClient> CaptureHelperClient::Start(const std::string&,
                                                                std::function<void()>,
                                                                std::string& error) {
  error = "the capture helper is not used on this platform";
  return nullptr;
}

}  // namespace scriv
