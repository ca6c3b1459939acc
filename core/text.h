#pragma once
// Small text helpers shared by every layer.
#include <cstddef>
#include <string>
#include <string_view>

namespace scriv {

// Replaces every occurrence of `from`, left to right and not overlapping; an empty `from`
// changes nothing.
void ReplaceAllInPlace(std::string& s, std::string_view from, std::string_view to);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// Numbers as text, the same under every locale ("." as the decimal point, no grouping). The
// C library's printf and strtod follow LC_NUMERIC, which Qt sets from the environment.

// printf "%*.*f" as the "C" locale writes it: fixed notation with `precision` decimals,
// right-aligned with blanks to `width` characters ("%f" is FormatFixed(v, 0, 6)).
std::string FormatFixed(double v, int width, int precision);

// strtod in the "C" locale: skips leading white space, then reads an optional sign, digits
// with an optional "." and an optional exponent, or "inf", "infinity", "nan". Returns the value
// (0 when there is no number) and stores the number of characters read in *used (0 when
// there is no number). Out of range gives +-HUGE_VAL or 0 as strtod does. Hexadecimal forms
// are not read.
double ParseLeadingDouble(std::string_view s, std::size_t* used = nullptr);

// True when the whole text is one number as ParseLeadingDouble reads it (leading white space
// allowed, nothing after the number); the value goes to out.
bool ParseWholeDouble(std::string_view s, double& out);

}  // namespace scriv
