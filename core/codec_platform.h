#pragma once
// The platform's code page 932 converter, asked once per code to fill the conversion tables
// (core/codec.cpp). codec_iconv.cpp uses glibc iconv, codec_windows.cpp the Windows code page
// functions; both give the same mapping (tests/core/codec_test.cpp compares a digest of the
// whole table).
#include <array>
#include <cstdint>
#include <vector>

namespace scriv {

constexpr std::uint32_t kCp932Invalid = 0xFFFFFFFFu;  // a single byte without meaning
constexpr std::uint32_t kCp932Lead = 0xFFFFFFFEu;     // the first byte of a pair

struct Cp932Mapping {
  // Single byte: code point, kCp932Lead for a lead byte, kCp932Invalid for a byte with no
  // meaning.
  std::array<std::uint32_t, 256> single{};
  // Lead * 256 + trail -> code point; 0 when the pair has no meaning.
  std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, 0);
  // Code point (BMP) -> bytes: 0 = unmappable (except U+0000), < 0x100 one byte, else two.
  std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0);
};

// Fills the mapping from the platform's converter. Throws std::runtime_error when the platform
// has no code page 932 converter.
void LoadCp932Mapping(Cp932Mapping& m);

}  // namespace scriv
