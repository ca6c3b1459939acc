#pragma once
// Whether this process may open capture sockets (on Linux: CAP_NET_RAW), and the command that
// grants the capture helper that right.
#include <string>

namespace scriv {

// True when a packet socket can be opened now. Windows: always true (the raw socket's own
// error codes tell the rest).
bool CanOpenCaptureSocket();

// The line added under a capture error box when the privilege is missing, naming the program
// that needs it.
std::string CaptureGrantLine(const std::string& program);

}  // namespace scriv
