#pragma once
// Running the external analysers over the proof-reading sentences: the working files in a
// private temporary folder, the tools' argument vectors, and their output read back.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/morph_text.h"

namespace scriv {

inline constexpr const char* kMorphStatusRunning = "解析を実行中です。";
inline constexpr const char* kMorphStatusFinished = "解析終了。";
inline constexpr const char* kMorphStatusFailed = "解析失敗。";
inline constexpr const char* kMorphNoticeNotStarted =
    "【起動できなかったようです。】\n\nインストールや設定を確認してください。";
inline constexpr const char* kMorphNoticeCombination =
    "【組み合わせがちがいます】\n\nknpを使うときは、形態素解析はjumanを使って下さい。";
inline constexpr const char* kMorphNoticeChooseLine = "←１行えらんでください。";
inline constexpr const char* kMorphNoticeJumanNoWords =
    "【JUMANの辞書が使えないようです。】\n\n"
    "JUMANは起動しましたが、単語をひとつも返しませんでした。\n"
    "辞書がコンパイルされていない可能性があります"
    "（Debianのjumanパッケージには、コンパイル済みの辞書が入っていません）。";
// "%d" is the bound in seconds.
inline constexpr const char* kMorphNoticeTimedOut =
    "【解析が終わりませんでした。】\n\n%d秒待っても終わらなかったため、中止しました。";

// The working files' names inside the working folder.
inline constexpr const char* kMorphTextFile = "$$text$$.tmp";
inline constexpr const char* kMorphResultFile = "$$result$$.tmp";

// A folder of its own under the system's temporary folder (mkdtemp: mode 0700, a name no
// other process chose), removed with everything in it when this goes.
class MorphWorkFolder {
 public:
  MorphWorkFolder();
  ~MorphWorkFolder();
  MorphWorkFolder(const MorphWorkFolder&) = delete;
  MorphWorkFolder& operator=(const MorphWorkFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct AnalyserRun {
  std::chrono::milliseconds bound{60000};   // the longest wait for a tool
  const std::atomic<bool>* stop = nullptr;  // raised: the tool is ended and the run fails
  // The working files' text: UTF-8 (the Debian packages of ChaSen and JUMAN read and write
  // UTF-8) or code page 932. Output is read as UTF-8 when it is valid UTF-8, else as CP932.
#ifdef _WIN32
  bool utf8Files = false;
#else
  bool utf8Files = true;
#endif
  // The JUMAN settings files consulted when JUMAN returns no word (see JumanDictionaryProblem).
  std::vector<std::string> jumanRcFiles;  // empty: ~/.jumanrc and /etc/jumanrc
};

// The argument vectors (path trimmed of blanks at both ends).
// ChaSen: -r "<tool folder>dic/chasenrc" when that file exists (otherwise ChaSen's own
// settings file), -F "%m %U(%P-)\n", -o result, text.
std::vector<std::string> ChasenCommand(const std::string& path, const std::string& textFile,
                                       const std::string& resultFile);
// CaboCha: -I0 -O4 -o result text.
std::vector<std::string> CabochaCommand(const std::string& path, const std::string& textFile,
                                        const std::string& resultFile);
std::string TrimToolPath(const std::string& path);

struct MorphResult {
  bool ok = false;
  std::string notice;  // shown instead of the text when !ok
  std::vector<Morpheme> words;
};
// ChaSen (path names chasen) or JUMAN (anything else) over the sentences, one per line.
MorphResult RunMorphAnalysis(const std::vector<std::string>& sentences,
                             const std::string& morphPath, const AnalyserRun& run = {});

struct DependencyResult {
  bool ok = false;
  std::string notice;               // shown instead of the tree when !ok
  std::vector<std::string> lines;   // the redrawn tree, before the corner pass
};
// CaboCha, or KNP after JUMAN (only when the morphological path is JUMAN), over one sentence.
DependencyResult RunDependencyAnalysis(const std::string& sentence,
                                       const std::string& dependencyPath,
                                       const std::string& morphPath, const AnalyserRun& run = {});

}  // namespace scriv
