/*
 * Turns a finished AnalysisEngine into JSON text, and any grid of cells into CSV.
 * RenderAnalysisJson appends one object to a string in a fixed key order, with JsonString,
 * JsonNumber and JsonStringArray writing the values. The CSV side does not touch the engine:
 * RenderGridCsv quotes the cells, and WriteGridCsvFile encodes that text and hands it to the
 * atomic writer.
 */
#include "analysis/analysis_output.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "analysis/analysis_internal.h"
#include "core/atomic_file.h"
#include "core/codec.h"

namespace scriv {

std::string JsonString(std::string_view s) {
  const std::string text = SanitizeUtf8(DisplayText(s));
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    // Unsigned, because with a signed char the bytes of multi-byte characters would be negative
    // and pass the c < 0x20 test.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

std::string JsonNumber(double v) {
  char buf[64];
  // The shortest text that reads back as the same double, with a point whatever the locale: 15.0
  // gives 15.
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string JsonStringArray(const std::vector<std::string>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ", ";
    s += JsonString(v[i]);
  }
  return s + "]";
}

}  // namespace

std::string RenderAnalysisJson(const AnalysisEngine& e) {
  const auto table = e.tableTexts();
  std::string s = "{\"columns\": ";
  s += JsonStringArray(table.empty() ? std::vector<std::string>{} : table[0]);
  s += ", \"rows\": [";
  bool first = true;
  for (std::size_t r = 1; r < table.size(); ++r) {
    // Rows without an address in the first cell are left out, so first, not r, decides about the
    // separator.
    if (table[r].empty() || table[r][0].empty()) continue;
    if (!first) s += ", ";
    first = false;
    s += JsonStringArray(table[r]);
  }
  s += "], \"matrix\": [";
  const auto matrix = e.matrixTexts();
  for (std::size_t r = 0; r < matrix.size(); ++r) {
    if (r) s += ", ";
    s += JsonStringArray(matrix[r]);
  }
  s += "], \"wordchk\": " + JsonStringArray(e.wordChk());
  s += ", \"pair_intervals\": [";
  const auto& pis = e.pairIntervals();
  for (std::size_t i = 0; i < pis.size(); ++i) {
    if (i) s += ", ";
    s += "[" + JsonNumber(pis[i].start) + ", " + JsonNumber(pis[i].end) + ", [";
    for (std::size_t k = 0; k < pis[i].members.size(); ++k) {
      if (k) s += ", ";
      int row = 0;
      // Members are kept as text: "12" is written as the number 12, while a hand-made interval's
      // member that is no integer stays a quoted string.
      s += ana::ToInt(pis[i].members[k], row) ? std::to_string(row) : JsonString(pis[i].members[k]);
    }
    s += "]]";
  }
  s += "], \"histogram\": {";
  first = true;
  for (int r = 1; r < e.rowCount(); ++r) {
    const auto& h = e.histogram(r);
    // Members without counts get no key. Row and bucket are quoted because JSON object keys must
    // be strings.
    if (h.empty()) continue;
    if (!first) s += ", ";
    first = false;
    s += JsonString(std::to_string(r)) + ": {";
    bool f2 = true;
    for (const auto& [bucket, count] : h) {
      if (!f2) s += ", ";
      f2 = false;
      s += JsonString(std::to_string(bucket)) + ": " + std::to_string(count);
    }
    s += "}";
  }
  s += "}}";
  return s;
}

std::string RenderGridCsv(const std::vector<std::vector<std::string>>& grid) {
  std::string out;
  for (const auto& row : grid) {
    for (const auto& cell : row) out += "\"" + cell + "\",";
    out += "\r\n";
  }
  return out;
}

void WriteGridCsvFile(const std::vector<std::vector<std::string>>& grid, const std::string& path) {
  WriteFileAtomically(path, EncodeCp932(RenderGridCsv(grid)));
}

}  // namespace scriv
