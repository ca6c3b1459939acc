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

// ---- UTF-8 characters -------------------------------------------------------------------
// Characters are counted by their lead bytes: every byte that is not a continuation byte
// (10xxxxxx) begins one.

constexpr bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// Number of characters.
std::size_t Utf8Length(std::string_view s);
// Byte offset of character n (from 0): the n-th lead byte; s.size() when s has n characters or
// fewer. Continuation bytes before the first lead byte stay with the first character.
std::size_t Utf8Offset(std::string_view s, std::size_t n);
// The first n characters (the whole text when it is shorter).
std::string CutChars(std::string_view s, std::size_t n);
// scanf "%*c" on UTF-8 text: the offset after the character at byte i (one byte and the
// continuation bytes after it); s.size() at most.
std::size_t NextUtf8Char(std::string_view s, std::size_t i);

// ---- Integers ---------------------------------------------------------------------------

// The whole text as a decimal int ("-" allowed, no "+", no blanks); def otherwise or when out
// of range.
int StrToIntDef(std::string_view s, int def);
// As StrToIntDef after dropping blanks (' ') at both ends and one leading "+".
int StrToIntDefTrimmed(std::string_view s, int def);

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
