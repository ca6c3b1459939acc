#include "analysis/morph_tools.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace scriv {
namespace {

std::string LowerFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

const char* FolderAndFile(AnalyserTool tool) {
  switch (tool) {
    case AnalyserTool::ChaSen: return "ChaSen\\chasen.exe";
    case AnalyserTool::Juman: return "juman\\juman.exe";
    case AnalyserTool::CaboCha: return "Cabocha\\bin\\cabocha.exe";
    case AnalyserTool::Knp: return "knp\\knp.exe";
  }
  return "";
}

const char* CommandName(AnalyserTool tool) {
  switch (tool) {
    case AnalyserTool::ChaSen: return "chasen";
    case AnalyserTool::Juman: return "juman";
    case AnalyserTool::CaboCha: return "cabocha";
    case AnalyserTool::Knp: return "knp";
  }
  return "";
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The first folder listed in the settings file's "(文法ファイル ...)" entry.
std::optional<std::string> GrammarFolder(const std::string& rc) {
  const std::string key = "(文法ファイル";
  std::size_t p = rc.find(key);
  if (p == std::string::npos) return std::nullopt;
  p += key.size();
  const std::size_t end = rc.find(')', p);
  std::istringstream in(rc.substr(p, end == std::string::npos ? std::string::npos : end - p));
  std::string folder;
  if (in >> folder) return folder;
  return std::nullopt;
}

}  // namespace

bool IsChasenPath(std::string_view morphPath) {
  return LowerFileName(morphPath).find("chasen") != std::string::npos;
}

bool IsJumanPath(std::string_view morphPath) {
  return LowerFileName(morphPath).find("juman") != std::string::npos;
}

DependencyTool DependencyToolOf(std::string_view dependencyPath) {
  return LowerFileName(dependencyPath).find("cabocha") != std::string::npos
             ? DependencyTool::CaboCha
             : DependencyTool::Knp;
}

std::vector<std::string> ToolCandidates(AnalyserTool tool, ToolPlatform platform,
                                        const std::function<const char*(const char*)>& getenv) {
  std::vector<std::string> out;
  if (platform == ToolPlatform::Windows) {
    const std::string tail = FolderAndFile(tool);
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)"}) {
      const char* v = getenv(var);
      if (v && *v) out.push_back(std::string(v) + "\\" + tail);
    }
    for (const char* base : {"C:\\Program Files\\", "C:\\Program Files (x86)\\",
                             "C:\\Program Files(x86)\\"})
      out.push_back(base + tail);
    return out;
  }
  const std::string name = CommandName(tool);
  out.push_back("/usr/bin/" + name);
  out.push_back("/usr/local/bin/" + name);
  if (const char* path = getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const std::size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) {
        std::string c = std::string(dir) + (dir.back() == '/' ? "" : "/") + name;
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return out;
}

std::optional<std::string> FindTool(const std::vector<std::string>& candidates,
                                    const std::function<bool(const std::string&)>& usable) {
  for (const std::string& c : candidates)
    if (usable(c)) return c;
  return std::nullopt;
}

std::optional<std::string> FindTool(AnalyserTool tool) {
  const auto candidates =
      ToolCandidates(tool, kHostToolPlatform, [](const char* n) { return std::getenv(n); });
  return FindTool(candidates, [](const std::string& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
#ifndef _WIN32
    return ::access(p.c_str(), X_OK) == 0;
#else
    return true;
#endif
  });
}

std::optional<std::string> JumanDictionaryProblem(const std::vector<std::string>& rcFiles) {
  for (const std::string& rcPath : rcFiles) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(rcPath, ec)) continue;
    const std::optional<std::string> folder = GrammarFolder(ReadAll(rcPath));
    if (!folder) return std::nullopt;
    const std::filesystem::path dir(*folder);
    for (const char* file : {"JUMAN.connect", "jumandic.pat"}) {
      const std::filesystem::path p = dir / file;
      const auto size = std::filesystem::file_size(p, ec);
      if (ec || size == 0)
        return "【JUMANの辞書が使えません。】\n\n"
               "JUMANの辞書がコンパイルされていません（" +
               p.string() +
               " が空か、ありません）。\n"
               "Debianのjumanパッケージには、コンパイル済みの辞書が入っていません。\n"
               "辞書をコンパイルするか、形態素解析には茶筌（ChaSen）を使ってください。";
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> JumanDictionaryProblem() {
  std::vector<std::string> rc;
  if (const char* home = std::getenv("HOME"); home && *home)
    rc.push_back(std::string(home) + "/.jumanrc");
  rc.push_back("/etc/jumanrc");
  return JumanDictionaryProblem(rc);
}

}  // namespace scriv
