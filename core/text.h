#pragma once
// Small text helpers shared by every layer.
#include <string>
#include <string_view>

namespace scriv {

// Replaces every occurrence of `from`, left to right and not overlapping; an empty `from`
// changes nothing.
void ReplaceAllInPlace(std::string& s, std::string_view from, std::string_view to);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace scriv
