#include "core/ini_file.h"

#include <charconv>

#include "core/atomic_file.h"
#include "core/file_error.h"
#include "core/codec.h"

namespace scriv {
namespace {

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// "[name]" -> name; false for any other line.
bool SectionHeader(std::string_view line, std::string_view& name) {
  const std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// "key=value" -> key and value, both trimmed; false for comments and lines without "=".
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

bool ParseInt(std::string_view s, int& out) {
  s = Trim(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// A value is one line of the file: line breaks inside it would start new lines (and could
// smuggle in other keys), so they are written as blanks.
std::string OneLine(const std::string& value) {
  std::string v = value;
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return v;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  try {
    return Parse(DecodeTextFile(ReadWholeFile(path)));
  } catch (const FileError&) {
    return IniFile{};
  }
}

IniFile IniFile::Parse(std::string_view text) {
  // The byte-order mark is the file's, and DecodeTextFile has dropped it: a U+FEFF still at the
  // start is text, and dropping it here too would make each load and save cut one more.
  IniFile ini;
  std::string section;
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t i = start;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    const std::string_view raw = text.substr(start, i - start);
    Line line{std::string(raw), {}, {}};
    std::string_view name, key, value;
    if (SectionHeader(raw, name)) {
      section.assign(name);
      line.section = section;
    } else {
      line.section = section;
      if (KeyLine(raw, key, value)) line.key.assign(key);
    }
    ini.lines_.push_back(std::move(line));
    if (i >= n) break;
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return ini;
}

bool IniFile::has(std::string_view section, std::string_view key) const {
  for (const Line& l : lines_) {
    if (!l.key.empty() && SameName(l.section, section) && SameName(l.key, key)) return true;
  }
  return false;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& def) const {
  for (const Line& l : lines_) {
    if (l.key.empty() || !SameName(l.section, section) || !SameName(l.key, key)) continue;
    std::string_view k, v;
    KeyLine(l.text, k, v);
    return std::string(v);
  }
  return def;
}

int IniFile::readInt(std::string_view section, std::string_view key, int def) const {
  if (!has(section, key)) return def;
  int v = def;
  return ParseInt(readString(section, key, ""), v) ? v : def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  if (!has(section, key)) return def;
  int v = 0;
  return ParseInt(readString(section, key, ""), v) ? v != 0 : def;
}

void IniFile::writeString(std::string_view section, std::string_view key,
                          const std::string& value) {
  const std::string text = std::string(key) + "=" + OneLine(value);
  // Replace the key where it stands.
  for (Line& l : lines_) {
    if (!l.key.empty() && SameName(l.section, section) && SameName(l.key, key)) {
      l.text = text;
      l.key.assign(key);
      return;
    }
  }
  // Append it to its section, after the section's last non-blank line.
  std::size_t header = lines_.size();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionHeader(lines_[i].text, name) && SameName(name, section)) {
      header = i;
      break;
    }
  }
  if (header == lines_.size()) {
    std::string header_text;
    header_text.reserve(section.size() + 2);
    header_text.push_back('[');
    header_text.append(section);
    header_text.push_back(']');
    lines_.push_back(Line{std::move(header_text), std::string(section), {}});
    lines_.push_back(Line{text, std::string(section), std::string(key)});
    return;
  }
  const std::string sectionName = lines_[header].section;
  std::size_t insertAt = header + 1;
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionHeader(lines_[i].text, name)) break;
    if (!Trim(lines_[i].text).empty()) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                Line{text, sectionName, std::string(key)});
}

void IniFile::writeInt(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

std::string IniFile::text() const {
  std::string out;
  for (const Line& l : lines_) {
    out.append(l.text);
    out.append("\r\n");
  }
  return out;
}

void IniFile::Save(const std::string& path) const {
  WriteFileAtomically(path, EncodeCp932(text()));
}

}  // namespace scriv
