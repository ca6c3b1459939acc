#pragma once
// Helpers shared by the analysis sources.
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace scriv::ana {

inline const std::string kEscMark = "○消去○";
inline const std::string kBsMark = "●消去●";
inline const std::string kNewLine = "$改行$";

double StrToFloat(const std::string& s);
// The value a reader gets back from the "%10.16lf" text of v.
double RoundTrip16(double v);
// The value a reader gets back from the shortest decimal text (15 digits) of v.
double RoundTripShort(double v);
std::vector<std::string> SplitComma(const std::string& s);
bool ToInt(const std::string& s, int& out);
std::string RemoveAll(std::string s, const std::string& what);
using scriv::ReplaceAll;
// The payload as the analysis reads it: "@[YEN]@" -> "\", "@[CR]@" and "@[LF]@" removed,
// "@[CM]@" -> ",".
std::string UnescapeForAnalysis(std::string s);
bool IsMarker(std::string_view t);
// s with every kNewLine, then every kEscMark, then every kBsMark removed: s itself when it has
// none of them, else the text left in buf.
std::string_view RemoveMarks(std::string_view s, std::string& buf);

}  // namespace scriv::ana
