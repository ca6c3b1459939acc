// The code page 932 mapping from the Windows code page functions (MultiByteToWideChar and
// WideCharToMultiByte on code page 932). The tables they give are made to match glibc's
// "CP932" exactly, so that a file or a datagram converts to the same bytes on both systems;
// the few places where Windows' own table differs are adjusted below, each with its reason.
#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "core/codec_platform.h"

namespace scriv {
namespace {

constexpr UINT kCodePage = 932;

// The character one or two bytes decode to, or 0 when Windows refuses them.
char16_t Decode(const char* in, int length) {
  wchar_t out[4];
  const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, in, length, out, 4);
  return n == 1 ? static_cast<char16_t>(out[0]) : 0;
}

// The bytes a character encodes to (one byte < 0x100), or 0 when it has none. No best fit:
// a character without its own form is unmappable, as in iconv.
std::uint16_t Encode(char16_t cp) {
  const wchar_t in[1] = {static_cast<wchar_t>(cp)};
  char out[4];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, in, 1, out, sizeof out,
                                    nullptr, &usedDefault);
  if (usedDefault || n <= 0) return 0;
  if (n == 1) return static_cast<unsigned char>(out[0]);
  if (n == 2)
    return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                      static_cast<unsigned char>(out[1]));
  return 0;
}

}  // namespace

void LoadCp932Mapping(Cp932Mapping& t) {
  CPINFO info{};
  if (!GetCPInfo(kCodePage, &info) || info.MaxCharSize != 2)
    throw std::runtime_error("code page 932 is not installed");
  for (int b = 0; b < 256; ++b) {
    if (IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(b))) {
      t.single[b] = kCp932Lead;
      continue;
    }
    const char in[1] = {static_cast<char>(b)};
    const char16_t cp = Decode(in, 1);
    t.single[b] = (cp != 0 || b == 0) ? cp : kCp932Invalid;
  }
  // Bytes Windows gives a character of their own that glibc leaves without meaning: 0x80
  // (U+0080), 0xA0 (U+F8F0) and 0xFD..0xFF (U+F8F1..U+F8F3). Without meaning here, as in the
  // recordings made on Linux, so they keep their bytes through the escapes.
  for (int b : {0x80, 0xA0, 0xFD, 0xFE, 0xFF}) t.single[b] = kCp932Invalid;

  for (int lead = 0; lead < 256; ++lead) {
    if (t.single[lead] != kCp932Lead) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      t.pair[lead * 256 + trail] = Decode(in, 2);
    }
  }
  for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    t.encode[cp] = Encode(static_cast<char16_t>(cp));
  }
  // The characters of the bytes set apart above have no code page 932 form.
  for (std::uint32_t cp : {0x80u, 0xF8F0u, 0xF8F1u, 0xF8F2u, 0xF8F3u}) t.encode[cp] = 0;
  // One-way forms glibc encodes (characters other systems' Japanese text uses for the code
  // page's own ones: JIS X 0208 as Unicode maps it, the yen sign and the overline of JIS X
  // 0201); Windows refuses them without best fit. Decoding is unaffected: the bytes decode to
  // the code page's own characters.
  struct OneWay {
    std::uint16_t cp, bytes;
  };
  for (const OneWay& f : {OneWay{0x00A2, 0x8191}, OneWay{0x00A3, 0x8192}, OneWay{0x00A5, 0x5C},
                          OneWay{0x00AC, 0x81CA}, OneWay{0x2014, 0x815C}, OneWay{0x2016, 0x8161},
                          OneWay{0x203E, 0x7E}, OneWay{0x2212, 0x817C}, OneWay{0x301C, 0x8160}})
    t.encode[f.cp] = f.bytes;
}

}  // namespace scriv
