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

// Called on a capture thread: asks that the thread be scheduled ahead of ordinary work (Linux:
// nice -10 for this thread alone; Windows: above normal), so that a machine busy with other
// programs does not keep it from emptying the kernel's receive buffer. On Linux it needs
// CAP_SYS_NICE (or a nice limit that allows it); without it the thread keeps its priority.
// True when the priority was raised.
bool RaiseCaptureThreadPriority();

}  // namespace scriv
