#pragma once
// Scanning text many bytes at a time, for the readers' hot loops: 16 bytes per step with SSE2
// where the compiler targets it (every x86-64 build, MinGW included), a byte at a time
// elsewhere. Nothing is read outside [data, data + size); loads go through memcpy or
// unaligned-load intrinsics.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SCRIV_BYTE_SCAN_SSE2 1
#endif

namespace scriv::byte_scan {

inline constexpr std::size_t kBlock = 16;

#ifdef SCRIV_BYTE_SCAN_SSE2
inline __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned Mask(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
inline unsigned MaskOf(__m128i v, char c) { return Mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))); }
#endif

// The index of the first CR or LF in data[from, size), or size. nonAscii is set when a byte
// of 0x80 or more comes before it (it is left as it was otherwise).
inline std::size_t FindLineBreak(const char* data, std::size_t from, std::size_t size,
                                 bool& nonAscii) {
  std::size_t i = from;
#ifdef SCRIV_BYTE_SCAN_SSE2
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i high = _mm_setzero_si128();
  for (; i + kBlock <= size; i += kBlock) {
    const __m128i v = Load(data + i);
    const unsigned breaks = Mask(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (breaks != 0) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(breaks));
      // Only the bytes before the break count.
      if ((Mask(v) & ((1u << k) - 1)) != 0) nonAscii = true;
      if (Mask(high) != 0) nonAscii = true;
      return i + k;
    }
    high = _mm_or_si128(high, v);
  }
  if (Mask(high) != 0) nonAscii = true;
#endif
  unsigned char seen = 0;
  for (; i < size && data[i] != '\r' && data[i] != '\n'; ++i)
    seen |= static_cast<unsigned char>(data[i]);
  if (seen & 0x80) nonAscii = true;
  return i;
}

// The index of the first byte of 0x80 or more in data[from, size), or size.
inline std::size_t FindNonAscii(const char* data, std::size_t from, std::size_t size) {
  std::size_t i = from;
#ifdef SCRIV_BYTE_SCAN_SSE2
  for (; i + kBlock <= size; i += kBlock) {
    const unsigned high = Mask(Load(data + i));
    if (high != 0) return i + static_cast<unsigned>(std::countr_zero(high));
  }
#endif
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

// Copies the bytes below 0x80 from data[from] on to out, up to the first byte of 0x80 or more
// or size; returns where it stopped. Writes only within out[0, size - from), possibly past
// the bytes copied (a block is written whole before its first high byte is known).
inline std::size_t CopyAscii(const char* data, std::size_t from, std::size_t size, char* out) {
  std::size_t i = from;
  char* o = out;
#ifdef SCRIV_BYTE_SCAN_SSE2
  for (; i + kBlock <= size; i += kBlock, o += kBlock) {
    const __m128i v = Load(data + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    const unsigned high = Mask(v);
    if (high != 0) return i + static_cast<unsigned>(std::countr_zero(high));
  }
#endif
  for (; i < size && static_cast<unsigned char>(data[i]) < 0x80; ++i) *o++ = data[i];
  return i;
}

// The indexes of the first n occurrences of c in text, in order, into at[];
// returns how many there are (fewer than n when the text ends first).
inline std::size_t FindFirst(const char* data, std::size_t size, char c, std::size_t* at,
                             std::size_t n) {
  std::size_t found = 0;
  std::size_t i = 0;
  if (n == 0) return 0;
#ifdef SCRIV_BYTE_SCAN_SSE2
  for (; i + kBlock <= size; i += kBlock) {
    unsigned hits = MaskOf(Load(data + i), c);
    while (hits != 0) {
      at[found++] = i + static_cast<unsigned>(std::countr_zero(hits));
      if (found == n) return found;
      hits &= hits - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] != c) continue;
    at[found++] = i;
    if (found == n) return found;
  }
  return found;
}

}  // namespace scriv::byte_scan
