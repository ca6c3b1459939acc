#include "analysis/morph_text.h"

#include <algorithm>

#include "core/text.h"

namespace scriv {
namespace {

std::u32string ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t j = 1; j < n; ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::string ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

constexpr char32_t kFullSpace = U'\u3000';
constexpr char32_t kTee = U'\u252B';     // ┫
constexpr char32_t kBar = U'\u2503';     // ┃
constexpr char32_t kCorner = U'\u2513';  // ┓

// Feature tags <...> become full-width blanks; see RedrawDependencyTree.
std::string BlankFeatureTags(std::string_view utf8) {
  std::u32string line = ToU32(utf8);
  std::size_t s = 0;  // position (from 1) of the last '<', 0 before any
  for (std::size_t k = 1; k <= line.size(); ++k) {
    const char32_t c = line[k - 1];
    if (c == U'<') {
      s = k;
    } else if (c == U'>') {
      const std::size_t from = s == 0 ? 1 : s;
      const std::size_t count = (k - s + 1) / 2;
      line.replace(from - 1, k - from + 1, count, kFullSpace);
    }
  }
  return ToUtf8(line);
}

}  // namespace

std::vector<std::string> SplitToolLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    const std::size_t end = e == std::string_view::npos ? text.size() : e;
    std::string_view line = text.substr(b, end - b);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (e == std::string_view::npos) break;
    b = e + 1;
  }
  return lines;
}

std::vector<std::string> SplitDelimitedFields(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  std::size_t p = 0;
  const std::size_t n = line.size();
  while (p < n && IsBlank(line[p])) ++p;
  while (p < n) {
    std::string field;
    if (line[p] == '"') {
      ++p;
      while (p < n) {
        if (line[p] == '"') {
          if (p + 1 < n && line[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += line[p++];
      }
    } else {
      while (p < n && !IsBlank(line[p]) && line[p] != delimiter) field += line[p++];
    }
    fields.push_back(std::move(field));
    while (p < n && IsBlank(line[p])) ++p;
    if (p < n && line[p] == delimiter) {
      if (p + 1 == n) fields.emplace_back();
      do {
        ++p;
      } while (p < n && IsBlank(line[p]));
    }
  }
  return fields;
}

std::vector<Morpheme> ParseChasenOutput(const std::vector<std::string>& lines) {
  std::vector<Morpheme> words;
  for (const std::string& line : lines) {
    std::vector<std::string> f = SplitDelimitedFields(line, ',');
    if (f.size() < 2) continue;
    std::string pos = f[1];
    if (std::size_t dash = pos.find('-'); dash != std::string::npos) pos.resize(dash);
    words.push_back({f[0], pos, true});
  }
  return words;
}

std::vector<Morpheme> ParseJumanOutput(const std::vector<std::string>& lines) {
  std::vector<Morpheme> words;
  for (const std::string& line : lines) {
    std::vector<std::string> f = SplitDelimitedFields(line, ' ');
    if (f.size() < 2) continue;
    if (f[0] == "@") {
      words.push_back({f[0], f.size() > 4 ? f[4] : std::string(), false});
    } else {
      words.push_back({f[0], f.size() > 3 ? f[3] : std::string(), true});
    }
  }
  return words;
}

std::vector<std::string> PartsOfSpeech(const std::vector<Morpheme>& words) {
  std::vector<std::string> out;
  for (const Morpheme& w : words)
    if (std::find(out.begin(), out.end(), w.partOfSpeech) == out.end())
      out.push_back(w.partOfSpeech);
  return out;
}

bool JumanOutputEmpty(const std::vector<std::string>& lines) {
  return ParseJumanOutput(lines).empty();
}

std::vector<std::string> RedrawDependencyTree(const std::vector<std::string>& resultLines,
                                              DependencyTool tool, bool jumanMode) {
  std::vector<std::string> lines = resultLines;
  if (tool == DependencyTool::CaboCha && lines.size() >= 2) lines.pop_back();
  // No replacement below spans a line end, so each line takes them by itself.
  for (std::string& l : lines) {
    ReplaceAllInPlace(l, "-O", "-+");
    ReplaceAllInPlace(l, "-D", "-+");
    if (tool == DependencyTool::Knp) {
      ReplaceAllInPlace(l, "PARA", "■─");
      ReplaceAllInPlace(l, "<P>", "   ");
    }
    ReplaceAllInPlace(l, "  ", "　");
    ReplaceAllInPlace(l, "-+", "┫");
    ReplaceAllInPlace(l, " |", "┃");
    ReplaceAllInPlace(l, "--", "━");
    l.erase(std::remove(l.begin(), l.end(), ' '), l.end());
  }
  for (std::string& l : lines) {
    if (jumanMode) {
      if (l.find("EOS") != std::string::npos || l.rfind("#S-ID:", 0) == 0) l.clear();
    } else {
      l = BlankFeatureTags(l);
    }
  }
  return lines;
}

std::vector<std::string> CornerPass(const std::vector<std::string>& shownLines) {
  std::vector<std::string> out;
  out.reserve(shownLines.size());
  std::u32string above;
  for (std::size_t L = 0; L < shownLines.size(); ++L) {
    std::u32string line = ToU32(shownLines[L]);
    const std::u32string& up = L >= 2 ? above : std::u32string();
    std::u32string passed = line;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] != kTee) continue;
      const bool continued =
          k < up.size() && (up[k] == kTee || up[k] == kBar || up[k] == kCorner);
      if (!continued) passed[k] = kCorner;
    }
    out.push_back(ToUtf8(passed));
    above = std::move(passed);
  }
  return out;
}

}  // namespace scriv
