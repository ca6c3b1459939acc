#pragma once
// The text of one capture record, "time,source,port,escaped payload": the payload's escapes,
// the time field's text, the one reader of a record line, and the messages that quote one.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace scriv {

// Backslash, LF, CR and "," to "@[YEN]@", "@[CR]@", "@[LF]@" and "@[CM]@" (LF is written
// "@[CR]@" and CR "@[LF]@": stored files depend on it).
std::string EscapePayload(std::string_view text);
// Appends EscapePayload(text) to out without a temporary (the capture log's hot path).
void AppendEscapedPayload(std::string& out, std::string_view text);
// The inverse replacements, in the order "@[YEN]@", "@[CR]@", "@[LF]@", "@[CM]@".
std::string UnescapePayload(std::string_view text);

// Shortest general decimal form of at most 15 significant digits ("12.5", "0.0001", "12",
// "8.2E-6", "-3").
std::string FormatTimeText(double seconds);

// The number "digits[.digits]" (at most 15 digits in all, no sign) at the start of s, read as
// std::from_chars reads it (the same double, bit for bit): returns the bytes it took, or 0
// when s does not start with such a number or the number goes on with more digits or an
// exponent (from_chars must then read it).
std::size_t ReadShortDecimal(std::string_view s, double& out);

// Thrown when a record's time field is not empty and not a number, or a number beyond
// kMaxTimeSeconds (core/checked_number.h). The message is Japanese and names the field in a
// printable excerpt.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one reader of a capture-record line. Returns false, leaving every output unchanged,
// when the line has fewer than four comma-separated fields. An empty time field leaves
// `time` as the caller set it. A port that is not a decimal integer from 0 to 65535 gives 0.
// The payload is everything after the third comma, still escaped.
bool ParseCaptureRecord(std::string_view line, double& time, std::string& source, int& port,
                        std::string& payload);
// ParseCaptureRecord without copies: source and payload are views into line.
bool ParseCaptureRecordView(std::string_view line, double& time, std::string_view& source,
                            int& port, std::string_view& payload);
// The source field alone, as a view into line, with no check of the others; false (source
// unchanged) where ParseCaptureRecord returns false.
bool CaptureRecordSource(std::string_view line, std::string_view& source);

// Whether ParseCaptureRecord reads the line without failing; otherwise the reason (Japanese).
bool CheckCaptureRecord(std::string_view line, std::string* reason = nullptr);

// Text fit to quote in a one-line message: control characters, malformed UTF-8 and U+FFFD
// become "?", and text longer than maxChars characters is cut and ends with "…".
std::string PrintableExcerpt(std::string_view text, std::size_t maxChars = 40);

// "<n>行目：<reason>（「<excerpt of the line>」）": the one form of a message about one bad
// line, for the readers, the replay loader, the window and the command-line tool.
std::string BadLineMessage(std::size_t lineNumber, std::string_view reason, std::string_view line);

}  // namespace scriv
