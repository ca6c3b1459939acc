// The settings reader on arbitrary bytes: a settings file decoded as the program reads it, then
// one value written into it. Besides crashes it checks that the text survives a second reading
// unchanged, that the written value reads back (also after the text is read again), and that no
// other value changes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec.h"
#include "core/ini_file.h"

#include "fuzz/fuzz_check.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const char* const kSections[] = {"Main", "play", "Ana Window", "日本語"};
const char* const kKeys[] = {"IPAddr", "useCH", "Font Size", "名前"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const unsigned pick = data[0];
  // The last line of the input is the value to write; the rest is the file.
  std::string_view file = bytes.substr(1);
  std::string_view value;
  if (const std::size_t nl = file.rfind('\n'); nl != std::string_view::npos) {
    value = file.substr(nl + 1);
    file = file.substr(0, nl + 1);
  }
  scriv::IniFile ini = scriv::IniFile::Parse(scriv::DecodeTextFile(file));
  const std::string text = ini.text();
  Check(scriv::IniFile::Parse(text).text() == text);

  const std::string section = kSections[pick % 4];
  const std::string key = kKeys[pick / 4 % 4];
  // Every other value as it reads before the write.
  std::vector<std::pair<std::string, std::string>> others;
  for (const char* s : kSections) {
    for (const char* k : kKeys) {
      if (std::string(s) == section && std::string(k) == key) continue;
      others.emplace_back(std::string(s) + "\n" + k, ini.readString(s, k, "\x01"));
    }
  }

  const std::string v = scriv::SanitizeUtf8(value);
  if (pick & 0x80) {
    const int n = static_cast<int>(v.size() * 7919u) - 40000;
    ini.writeInt(section, key, n);
    Check(ini.readInt(section, key, n + 1) == n);
    Check(scriv::IniFile::Parse(ini.text()).readInt(section, key, n + 1) == n);
  } else {
    ini.writeString(section, key, v);
    std::string expected(Trim(v));
    for (char& c : expected) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    expected = std::string(Trim(expected));
    Check(ini.readString(section, key, "\x01") == expected);
    Check(scriv::IniFile::Parse(ini.text()).readString(section, key, "\x01") == expected);
  }
  const scriv::IniFile again = scriv::IniFile::Parse(ini.text());
  std::size_t i = 0;
  for (const char* s : kSections) {
    for (const char* k : kKeys) {
      if (std::string(s) == section && std::string(k) == key) continue;
      Check(again.readString(s, k, "\x01") == others[i++].second);
    }
  }
  return 0;
}
