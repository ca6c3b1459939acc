#pragma once
// Code page 932 (Shift-JIS as Windows writes it) at the socket and file boundary.
// Inside the program all text is UTF-8 std::string.
#include <cstddef>
#include <string>
#include <string_view>

namespace scriv {

// Decodes code page 932 bytes to UTF-8, one to one, so that EncodeCp932 gives the same bytes
// back. Never throws; NUL bytes are kept. Bytes that are not the own form of their character
// decode to a private-use escape in plane 16:
//  - a code of a character that has another, preferred form (NEC row 13 against JIS row 2,
//    the NEC-selected IBM extensions against the IBM extensions; EE E0 "髙" against FB FC):
//    U+100000 + the code (EE E0 -> U+10EEE0);
//  - a lead byte and a possible trail byte that mean nothing together: U+100000 + the code;
//  - any other byte without meaning (a lead byte before a byte that cannot be a trail byte or
//    at the end, 0x80, 0xA0, 0xFD..0xFF): U+10FF00 + the byte.
// Text for a person or a UTF-8 peer goes through DisplayText first.
std::string DecodeCp932(std::string_view bytes);

// Decodes one piece of a longer code page 932 stream into out, which must have room for
// 4 * bytes.size() + 4 bytes; written receives the number of UTF-8 bytes. Returns the number
// of input bytes consumed: all of them, except a lead byte at the very end when !final (pass
// it again at the start of the next piece).
std::size_t DecodeCp932Chunk(std::string_view bytes, bool final, char* out, std::size_t& written);

// Builds the conversion tables now (they are otherwise built by the first conversion, which
// then takes some tens of milliseconds). Time-critical senders call it before they start.
void PrepareCp932();

// Encodes UTF-8 to code page 932. A character without a CP932 form becomes "?"; the number
// of such characters is stored in *unmappable when given. Malformed UTF-8 counts as unmappable.
// The escapes DecodeCp932 makes become their bytes again.
std::string EncodeCp932(std::string_view utf8, std::size_t* unmappable = nullptr);

// The text as a person should see it: each escape of DecodeCp932 becomes the character its
// bytes stand for, or U+FFFD for bytes without meaning. Everything else is kept as it is. For
// every exit of text that is not code page 932 (windows, UTF-8 output, UTF-8 peers).
std::string DisplayText(std::string_view utf8);

// DisplayText for one code point.
char32_t DisplayCodePoint(char32_t cp);

// The number of escapes in a decoded text that stand for bytes without meaning (what a
// person sees as U+FFFD).
std::size_t CountUndecodedBytes(std::string_view utf8);

// UTF-16 (with the byte-order mark already removed) to UTF-8; unpaired surrogates become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);

// Replaces malformed UTF-8 sequences with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// Decodes a whole text file's bytes: UTF-8 or UTF-16 when it begins with that byte-order mark
// (the mark is dropped), code page 932 otherwise.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace scriv
