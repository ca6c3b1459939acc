#pragma once
// A grid printed for a terminal: columns aligned by display width, where East Asian wide and
// full-width characters take two cells.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scriv {

// Terminal cells a UTF-8 text takes: 2 for East Asian wide and full-width characters, 0 for
// combining marks, 1 for everything else (half-width katakana included).
std::size_t DisplayWidth(std::string_view utf8);

// Every row as one line ending in LF. Cells are trimmed of surrounding blanks; numbers are
// right-aligned, other text left-aligned; columns are separated by two blanks and trailing
// blanks are dropped.
std::string RenderTextTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace scriv
