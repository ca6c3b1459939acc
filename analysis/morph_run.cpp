#include "analysis/morph_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "analysis/morph_process.h"
#include "analysis/morph_tools.h"
#include "core/codec.h"

namespace scriv {
namespace {

bool WriteText(const std::string& path, const std::vector<std::string>& lines, bool utf8) {
  std::string bytes;
  for (const std::string& l : lines) {
    const std::string shown = DisplayText(l);
    bytes += utf8 ? shown : EncodeCp932(shown);
    bytes += utf8 ? "\n" : "\r\n";
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return static_cast<bool>(f.flush());
}

// The result file's lines; false when it cannot be read.
bool ReadResult(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  lines = SplitToolLines(SanitizeUtf8(bytes) == bytes ? bytes : DecodeCp932(bytes));
  return true;
}

void Remove(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

std::string TimedOutNotice(const AnalyserRun& run) {
  const std::string f = kMorphNoticeTimedOut;
  const auto at = f.find("%d");
  return f.substr(0, at) + std::to_string(run.bound.count() / 1000) + f.substr(at + 2);
}

// Runs the pipeline and reads its result; the notice says why not when it returns false.
bool RunAndRead(const std::vector<std::vector<std::string>>& commands, const std::string& stdinFile,
                const std::string& stdoutFile, const std::string& resultFile,
                const AnalyserRun& run, std::vector<std::string>& lines, std::string& notice) {
  const ToolOutcome o = RunToolPipeline(commands, stdinFile, stdoutFile, run.bound, run.stop);
  bool ok = false;
  if (o.end == ToolEnd::TimedOut) {
    notice = TimedOutNotice(run);
  } else if (o.end != ToolEnd::Exited || !ReadResult(resultFile, lines)) {
    notice = kMorphNoticeNotStarted;
  } else {
    ok = true;
  }
  Remove(resultFile);
  return ok;
}

bool HasText(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l.find_first_not_of(" \t\r\n") != std::string::npos) return true;
  return false;
}

}  // namespace

std::string TrimToolPath(const std::string& path) {
  const auto b = path.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = path.find_last_not_of(" \t");
  return path.substr(b, e - b + 1);
}

std::vector<std::string> ChasenCommand(const std::string& path, const std::string& textFile,
                                       const std::string& resultFile) {
  const std::string tool = TrimToolPath(path);
  std::vector<std::string> argv{tool};
  const std::size_t slash = tool.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : tool.substr(0, slash + 1);
  const std::string sep = slash == std::string::npos ? "/" : tool.substr(slash, 1);
  const std::string rc = folder + "dic" + sep + "chasenrc";
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_regular_file(rc, ec)) {
    argv.push_back("-r");
    argv.push_back(rc);
  }
  for (const char* a : {"-F", "%m %U(%P-)\\n", "-o"}) argv.emplace_back(a);
  argv.push_back(resultFile);
  argv.push_back(textFile);
  return argv;
}

std::vector<std::string> CabochaCommand(const std::string& path, const std::string& textFile,
                                        const std::string& resultFile) {
  return {TrimToolPath(path), "-I0", "-O4", "-o", resultFile, textFile};
}

MorphResult RunMorphAnalysis(const std::vector<std::string>& sentences,
                             const std::string& morphPath, const AnalyserRun& run) {
  MorphResult r;
  MorphWorkFolder work;
  if (!work.ok()) {
    r.notice = kMorphNoticeNotStarted;
    return r;
  }
  const std::string text = work.file(kMorphTextFile);
  const std::string result = work.file(kMorphResultFile);
  if (!WriteText(text, sentences, run.utf8Files)) {
    r.notice = kMorphNoticeNotStarted;
    return r;
  }
  const bool chasen = IsChasenPath(morphPath);
  std::vector<std::string> lines;
  bool ran;
  if (chasen) {
    ran = RunAndRead({ChasenCommand(morphPath, text, result)}, {}, {}, result, run, lines,
                     r.notice);
  } else {
    ran = RunAndRead({{TrimToolPath(morphPath)}}, text, result, result, run, lines, r.notice);
  }
  Remove(text);
  if (!ran) return r;
  r.words = chasen ? ParseChasenOutput(lines) : ParseJumanOutput(lines);
  if (!chasen && r.words.empty() && HasText(sentences)) {
    std::vector<std::string> rc = run.jumanRcFiles;
    auto problem = rc.empty() ? JumanDictionaryProblem() : JumanDictionaryProblem(rc);
    r.notice = problem ? *problem : kMorphNoticeJumanNoWords;
    return r;
  }
  r.ok = true;
  return r;
}

DependencyResult RunDependencyAnalysis(const std::string& sentence,
                                       const std::string& dependencyPath,
                                       const std::string& morphPath, const AnalyserRun& run) {
  DependencyResult r;
  const DependencyTool tool = DependencyToolOf(dependencyPath);
  const bool juman = IsJumanPath(morphPath);
  if (tool == DependencyTool::Knp && !juman) {
    r.notice = kMorphNoticeCombination;
    return r;
  }
  MorphWorkFolder work;
  if (!work.ok()) {
    r.notice = kMorphNoticeNotStarted;
    return r;
  }
  const std::string text = work.file(kMorphTextFile);
  const std::string result = work.file(kMorphResultFile);
  if (!WriteText(text, {sentence}, run.utf8Files)) {
    r.notice = kMorphNoticeNotStarted;
    return r;
  }
  std::vector<std::string> lines;
  bool ran;
  if (tool == DependencyTool::CaboCha) {
    ran = RunAndRead({CabochaCommand(dependencyPath, text, result)}, {}, {}, result, run, lines,
                     r.notice);
  } else {
    ran = RunAndRead({{TrimToolPath(morphPath)}, {TrimToolPath(dependencyPath)}}, text, result,
                     result, run, lines, r.notice);
  }
  Remove(text);
  if (!ran) return r;
  r.lines = RedrawDependencyTree(lines, tool, juman);
  r.ok = true;
  return r;
}

}  // namespace scriv
