#pragma once
// The external analysers' paths: which tool a path names, where each tool is looked for, and
// whether JUMAN has a dictionary it can use.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/morph_text.h"

namespace scriv {

// The four path buttons.
enum class AnalyserTool { ChaSen, Juman, CaboCha, Knp };

// The tool a path names, by its file name in lower case: the morphological path means ChaSen
// when the name contains "chasen", JUMAN otherwise; the dependency path means CaboCha when the
// name contains "cabocha", KNP otherwise.
bool IsChasenPath(std::string_view morphPath);
// The morphological path names JUMAN itself (the name contains "juman"): KNP reads JUMAN's
// output, and the tree is drawn in JUMAN mode.
bool IsJumanPath(std::string_view morphPath);
DependencyTool DependencyToolOf(std::string_view dependencyPath);

enum class ToolPlatform { Windows, Posix };
#ifdef _WIN32
inline constexpr ToolPlatform kHostToolPlatform = ToolPlatform::Windows;
#else
inline constexpr ToolPlatform kHostToolPlatform = ToolPlatform::Posix;
#endif

// The places a path button tries, in order. Windows: the folders under %ProgramFiles% and
// %ProgramFiles(x86)% (expanded from getenv; left out when unset) and the fixed "C:\Program
// Files..." forms. Elsewhere: /usr/bin, /usr/local/bin, then every folder of PATH.
std::vector<std::string> ToolCandidates(AnalyserTool tool, ToolPlatform platform,
                                        const std::function<const char*(const char*)>& getenv);

// The first candidate that exists as a file (and, on POSIX, may be run); nullopt when none.
std::optional<std::string> FindTool(AnalyserTool tool);
std::optional<std::string> FindTool(const std::vector<std::string>& candidates,
                                    const std::function<bool(const std::string&)>& usable);

// JUMAN reads its grammar and dictionary folders from its settings file (~/.jumanrc, then
// /etc/jumanrc). A dictionary that was never compiled has an empty connection table
// (JUMAN.connect) or no dictionary index (jumandic.pat): JUMAN then starts, reads the text and
// prints no word. Returns a notice saying so, or nullopt when the dictionary looks usable or no
// settings file is found (nothing to say then).
std::optional<std::string> JumanDictionaryProblem(const std::vector<std::string>& rcFiles);
std::optional<std::string> JumanDictionaryProblem();

}  // namespace scriv
