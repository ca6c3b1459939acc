#pragma once
// Code page 932 (Shift-JIS as Windows writes it) at the socket and file boundary.
// Inside the program all text is UTF-8 std::string.
#include <cstddef>
#include <string>
#include <string_view>

namespace scriv {

// Decodes code page 932 bytes to UTF-8. Never throws: a byte sequence with no CP932
// meaning becomes U+FFFD; NUL bytes are kept.
std::string DecodeCp932(std::string_view bytes);

// Decodes one piece of a longer code page 932 stream into out, which must have room for
// 3 * bytes.size() + 3 bytes; written receives the number of UTF-8 bytes. Returns the number
// of input bytes consumed: all of them, except a lead byte at the very end when !final (pass
// it again at the start of the next piece).
std::size_t DecodeCp932Chunk(std::string_view bytes, bool final, char* out,
                             std::size_t& written);

// Builds the conversion tables now (they are otherwise built by the first conversion, which
// then takes some tens of milliseconds). Time-critical senders call it before they start.
void PrepareCp932();

// Encodes UTF-8 to code page 932. A character without a CP932 form becomes "?"; the number
// of such characters is stored in *unmappable when given. Malformed UTF-8 counts as unmappable.
std::string EncodeCp932(std::string_view utf8, std::size_t* unmappable = nullptr);

// UTF-16 (with the byte-order mark already removed) to UTF-8; unpaired surrogates become U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);

// Replaces malformed UTF-8 sequences with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// Decodes a whole text file's bytes: UTF-8 or UTF-16 when it begins with that byte-order mark
// (the mark is dropped), code page 932 otherwise.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace scriv
