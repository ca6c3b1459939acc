// The code page 932 mapping from glibc iconv ("CP932").
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/codec_platform.h"

namespace scriv {
namespace {

// Owns one iconv descriptor for its lifetime; copying is deleted because two owners would close it
// twice.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts the whole input; returns the number of output bytes, or -1 with errno set.
  long convert(const char* in, std::size_t inLen, char* out, std::size_t outCap) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = inLen;
    std::size_t outLeft = outCap;
    std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<std::size_t>(-1)) return -1;
    // Leftover input is reported like a truncated character, so the caller has one errno value to
    // test.
    if (inLeft != 0) {
      errno = EINVAL;
      return -1;
    }
    return static_cast<long>(outCap - outLeft);
  }

 private:
  iconv_t cd_;
};

std::uint32_t ReadUtf32Le(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

}  // namespace

void LoadCp932Mapping(Cp932Mapping& t) {
  Iconv dec("UTF-32LE", "CP932");
  char out[16];
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    long n = dec.convert(in, 1, out, sizeof out);
    if (n == 4) {
      t.single[b] = ReadUtf32Le(out);
    } else if (n < 0 && errno == EINVAL) {
      // EINVAL means the input stopped inside a character, so this byte needs a second one. The
      // pair loop below probes only bytes marked here, which is why this loop must finish first.
      t.single[b] = kCp932Lead;
    } else {
      t.single[b] = kCp932Invalid;
    }
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (t.single[lead] != kCp932Lead) continue;
    for (int trail = 0; trail < 256; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      long n = dec.convert(in, 2, out, sizeof out);
      // Exactly four bytes means the pair gave one UTF-32 character. Other pairs are not stored;
      // BuildTables reads 0 as no character.
      if (n == 4) {
        std::uint32_t cp = ReadUtf32Le(out);
        if (cp > 0 && cp < 0x10000) t.pair[lead * 256 + trail] = static_cast<char16_t>(cp);
      }
    }
  }

  // The reverse direction is asked separately because several codes can decode to one character;
  // BuildTables compares both tables to find each character's own form.
  Iconv enc("CP932", "UTF-32LE");
  // Starts at 1 because EncodeCp932 writes NUL itself and takes an entry of 0 as unmappable.
  for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
    // Surrogates are not characters in UTF-32.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF), 0, 0};
    long n = enc.convert(in, 4, out, sizeof out);
    if (n == 1) {
      t.encode[cp] = static_cast<unsigned char>(out[0]);
    } else if (n == 2) {
      // The first byte goes high, matching the lead * 256 + trail index of the pair table: bytes
      // 82 A0 give 0x82A0.
      t.encode[cp] = static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                static_cast<unsigned char>(out[1]));
    }
  }
}

}  // namespace scriv
