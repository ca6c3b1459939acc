#include "core/capture_log.h"

#include <charconv>

#include "core/protocol.h"
#include "core/record_text.h"

namespace scriv {

CaptureLog::CaptureLog(const TimeSource& clock) : clock_(&clock) {}

void CaptureLog::ResetTimeBase() {
  base_ = clock_->nowNanoseconds();
  timeBaseValid_ = true;
}

double CaptureLog::ElapsedSeconds() const {
  const std::int64_t now = clock_->nowNanoseconds();
  // The difference is exact in 64 bits; the division runs in extended precision and is
  // rounded to a double once.
  const long double diff = static_cast<long double>(now - base_);
  return static_cast<double>(diff / 1000000000.0L);
}

bool CaptureLog::AppendCaptureRecord(std::string_view source, int port, std::string_view text) {
  if (!timeBaseValid_ || !recording_) return false;
  const double t = ElapsedSeconds();
  char portText[16];
  const auto pr = std::to_chars(portText, portText + sizeof portText, port);
  // The line is built in a buffer kept across calls, then copied into the log's blocks.
  std::string& line = scratch_;
  line.clear();
  line.append(FormatTimeText(t));
  line.push_back(',');
  line.append(source);
  line.push_back(',');
  line.append(portText, pr.ptr);
  line.push_back(',');
  AppendEscapedPayload(line, text);
  lines_.push_back(line);
  if (journal_) journal_->add(line);
  if (line.capacity() > 65536) std::string().swap(scratch_);  // a rare huge datagram
  if (t < 0 && onNegativeTime) onNegativeTime();
  return true;
}

}  // namespace scriv
