#pragma once
// What the external Japanese analysers print, read back: the parts of speech of ChaSen and
// JUMAN output, and the dependency tree of CaboCha and KNP output redrawn with box characters.
#include <string>
#include <string_view>
#include <vector>

namespace scriv {

// The tool's output file as lines: LF or CR LF ends, and a last line end does not begin a
// further empty line.
std::vector<std::string> SplitToolLines(std::string_view text);

// Splits one line into fields the way a string list reads delimited text: fields end at the
// delimiter or at any blank (a character up to ' '), runs of blanks count once, a field that
// begins with '"' runs to the closing '"' ("" inside is one '"'), and a delimiter at the very
// end adds an empty field.
std::vector<std::string> SplitDelimitedFields(std::string_view line, char delimiter);

// One word of the morphological output.
struct Morpheme {
  std::string surface;
  std::string partOfSpeech;
  bool searched = true;  // false for JUMAN's alternative readings ("@" lines)
  bool operator==(const Morpheme&) const = default;
};

// ChaSen lines in the form "%m %U(%P-)\n": the surface and the part of speech cut before its
// first "-". Lines with fewer than two fields (EOS, empty lines) are left out.
std::vector<Morpheme> ParseChasenOutput(const std::vector<std::string>& lines);
// JUMAN lines: the surface is field 0 and the part of speech field 3; an "@" line (another
// reading of the word before) has its part of speech in field 4 and is not searched.
std::vector<Morpheme> ParseJumanOutput(const std::vector<std::string>& lines);

// The parts of speech in order of first appearance.
std::vector<std::string> PartsOfSpeech(const std::vector<Morpheme>& words);

// True when the JUMAN output holds no word at all although the text it read was not empty:
// what JUMAN prints when its dictionary cannot be used.
bool JumanOutputEmpty(const std::vector<std::string>& lines);

enum class DependencyTool { CaboCha, Knp };

// Redraws the dependency analyser's output for display: the replacements over the whole text
// (link marks to box characters, KNP's parallel marks, CaboCha's last line dropped, blanks
// folded), then each line by itself: in JUMAN mode (the morphological tool is JUMAN) the EOS
// and sentence-header lines are emptied, otherwise feature tags <...> become full-width blanks.
std::vector<std::string> RedrawDependencyTree(const std::vector<std::string>& resultLines,
                                              DependencyTool tool, bool jumanMode);

// The corner pass over the lines as shown: a "┫" with nothing above it that continues a link
// ("┫", "┃" or "┓" at the same position of the line above) becomes "┓". Lines 0 and 1 see an
// empty line above them.
std::vector<std::string> CornerPass(const std::vector<std::string>& shownLines);

}  // namespace scriv
