// The bridge to the external analysers: reading their output, redrawing the dependency tree,
// finding the tools, and running them (fake tools in shell scripts print the tools' output
// form; the Debian ChaSen and JUMAN are tried too when installed).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "analysis/morph_process.h"
#include "analysis/morph_run.h"
#include "analysis/morph_text.h"
#include "analysis/morph_tools.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using namespace std::chrono_literals;

// SCRIV_MORPH_DATA is a string macro that names the fixture folder. The bytes come back as stored,
// so they can also be compared with what a fake tool received.
std::string Fixture(const char* name) {
  return ReadBytes(std::string(SCRIV_MORPH_DATA) + "/" + name);
}
std::vector<std::string> FixtureLines(const char* name) { return SplitToolLines(Fixture(name)); }

// A shell script standing in for a tool.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  // The name may contain a folder, which the caller has to create beforehand.
  const std::string path = dir.file(name);
  WriteBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A tool that writes its arguments and its input file beside itself and its fixture to the
// file after -o, as ChaSen and CaboCha do.
std::string OutputFileTool(const TempDir& dir, const std::string& name, const char* fixture) {
  // The arguments are recorded one per line, so one that contains blanks still counts as one. The
  // loop remembers the previous word: with -o r t, out becomes r when the word before it was -o,
  // and last ends as t, the input file. Paths are in single quotes so that a folder with a blank
  // works.
  return Script(dir, name,
                "printf '%s\\n' \"$@\" > '" + dir.file(name + ".args") +
                    "'\nout=; prev=; last=\nfor a in \"$@\"; do\n"
                    "  [ \"$prev\" = -o ] && out=\"$a\"\n  prev=\"$a\"; last=\"$a\"\ndone\n"
                    "cp \"$last\" '" + dir.file(name + ".input") + "'\ncp '" +
                    std::string(SCRIV_MORPH_DATA) + "/" + fixture + "' \"$out\"\n");
}

// A tool that reads its standard input and prints its fixture, as JUMAN and KNP do.
std::string FilterTool(const TempDir& dir, const std::string& name, const char* fixture) {
  // The input is read to its end before anything is printed, so the recorded file is complete and
  // a tool feeding this one through a pipe can finish writing.
  return Script(dir, name,
                "cat > '" + dir.file(name + ".input") + "'\ncat '" +
                    std::string(SCRIV_MORPH_DATA) + "/" + fixture + "'\n");
}

std::vector<std::string> Lines(const std::string& text) { return SplitToolLines(text); }

// ---- reading the output ---------------------------------------------------------------

TEST(MorphText, DelimitedFieldsSplitLikeAStringList) {
  // Blanks separate fields whatever the delimiter is, and a run of them counts once. An empty
  // field arises between two delimiters or after a trailing one. Quotes keep blanks inside a
  // field, and an empty line has no field.
  struct Case {
    const char* line;
    char delimiter;
    std::vector<std::string> fields;
  } cases[] = {
      {"今日 名詞-副詞可能", ',', {"今日", "名詞-副詞可能"}},
      {"  a,b  c ", ',', {"a", "b", "c"}},
      {"a,,b", ',', {"a", "", "b"}},
      {"a,", ',', {"a", ""}},
      {"\"x y\",z", ',', {"x y", "z"}},
      {"\"say \"\"hi\"\"\" q", ',', {"say \"hi\"", "q"}},
      {"EOS", ' ', {"EOS"}},
      {"", ' ', {}},
      {"w r b 名詞 6 \"代表表記:a b\" NIL", ' ', {"w", "r", "b", "名詞", "6", "代表表記:a b", "NIL"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitDelimitedFields(c.line, c.delimiter), c.fields) << c.line;
}

TEST(MorphText, ToolLinesEndAtLfOrCrLf) {
  // A blank line in the middle is kept as an empty string, but the final line end does not start
  // another line.
  EXPECT_EQ(SplitToolLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitToolLines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(SplitToolLines("").empty());
}

TEST(MorphText, ChasenOutputGivesSurfaceAndPartOfSpeechBeforeTheFirstDash) {
  // The part of speech is cut at the first dash, so 名詞-副詞可能 counts as 名詞.
  const auto words = ParseChasenOutput(FixtureLines("chasen_result.txt"));
  ASSERT_EQ(words.size(), 20u);  // the two EOS lines are left out
  EXPECT_EQ(words[0].surface, "今日");
  EXPECT_EQ(words[0].partOfSpeech, "名詞");
  EXPECT_EQ(words[4].partOfSpeech, "助動詞");  // no dash at all
  EXPECT_EQ(words[6].surface, "太郎");
  EXPECT_TRUE(words[6].searched);
  // The twenty words shrink to six entries, each kind listed once in the order it first turns up.
  EXPECT_EQ(PartsOfSpeech(words),
            (std::vector<std::string>{"名詞", "助詞", "形容詞", "助動詞", "記号", "動詞"}));
}

TEST(MorphText, JumanOutputTakesFieldThreeAndAlternativeReadingsAreNotSearched) {
  // Fields are counted from zero. An alternative reading puts an @ in front, which moves its part
  // of speech from field 3 to field 4. Such a line stays in the list but is marked as not
  // searched, so it can be shown without being counted as a match.
  const auto words = ParseJumanOutput(FixtureLines("juman_result.txt"));
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[0].surface, "今日");
  EXPECT_EQ(words[0].partOfSpeech, "名詞");
  EXPECT_EQ(words[1].surface, "@");
  EXPECT_EQ(words[1].partOfSpeech, "名詞");  // field 4 of an "@" line
  EXPECT_FALSE(words[1].searched);
  EXPECT_EQ(words[5].partOfSpeech, "判定詞");
  EXPECT_EQ(PartsOfSpeech(words),
            (std::vector<std::string>{"名詞", "助詞", "形容詞", "判定詞", "特殊"}));
  EXPECT_FALSE(JumanOutputEmpty(FixtureLines("juman_result.txt")));
  // Output made of nothing but EOS lines counts as empty; this is how a run that found no word is
  // recognised.
  EXPECT_TRUE(JumanOutputEmpty({"EOS", "EOS"}));
}

// ---- the dependency tree ----------------------------------------------------------------

TEST(MorphTree, CabochaTreeIsRedrawnWithBoxesAndCorners) {
  // The last argument selects JUMAN mode, which is off for CaboCha.
  const auto drawn =
      RedrawDependencyTree(FixtureLines("cabocha_result.txt"), DependencyTool::CaboCha, false);
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "　　　太郎は━━━━━┫",
                       "　　　　　花子が┫　　┃",
                       "　　　　読んでいる┫　┃",
                       "　　　　　　　　本を━┫",
                       "　　　　　　　　次郎に┫",
                       "　　　　　　　　　渡した。",
                   }));  // the last line (EOS) is gone
  // A ┫ becomes ┓ unless the character above it in the same column continues the line. Counting
  // columns from 0, the first line has its ┫ at 11 with nothing above, so it turns. The fourth
  // line also has one at 11, but ┃ stands above it there, so it stays.
  EXPECT_EQ(CornerPass(drawn), (std::vector<std::string>{
                                   "　　　太郎は━━━━━┓",
                                   "　　　　　花子が┓　　┃",
                                   "　　　　読んでいる┓　┃",
                                   "　　　　　　　　本を━┫",  // ┃ above it
                                   "　　　　　　　　次郎に┫",  // ┫ above it
                                   "　　　　　　　　　渡した。",
                               }));
}

TEST(MorphTree, KnpTreeInJumanModeDropsHeaderAndEosAndMarksParallels) {
  const auto drawn =
      RedrawDependencyTree(FixtureLines("knp_result.txt"), DependencyTool::Knp, true);
  // The header and EOS are emptied rather than removed, so the drawn lines keep the numbering of
  // the tool's output.
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "",  // "# S-ID:" header
                       "太郎と━━-　┫",
                       "　花子が━■─┫",
                       "　　　本を┫┃",
                       "　　　読んだ。",
                       "",  // EOS; KNP keeps its last line
                   }));
  EXPECT_EQ(CornerPass(drawn), (std::vector<std::string>{
                                   "",
                                   "太郎と━━-　┓",  // line 1 sees nothing above
                                   "　花子が━■─┫",  // ┓ above it
                                   "　　　本を┓┃",
                                   "　　　読んだ。",
                                   "",
                               }));
}

TEST(MorphTree, FeatureTagsBecomeFullWidthBlanksWithTheScanNotAdjusted) {
  // Outside JUMAN mode each '>' blanks from the last '<' (from the first character before
  // any '<'), (k - s + 1) / 2 blanks; the scan goes on at k + 1 of the shortened line, so the
  // second '<' here is passed over and the second '>' blanks from the first '<' again.
  const auto drawn = RedrawDependencyTree({"読んだ。<文末><句点>", "abc>def", "x", "EOS"},
                                          DependencyTool::Knp, false);
  // Counting from 0, the first > is at 7 and its < at 4, which gives 4 / 2 = 2 blanks. The line is
  // now shorter, its second < is at 6, and the scan goes on at 8. It meets > at 9 and blanks from
  // 4 again: 6 / 2 = 3 blanks in all. In abc>def the start is 0, so 4 / 2 = 2 blanks replace abc>.
  EXPECT_EQ(drawn, (std::vector<std::string>{"読んだ。　　　", "　　def", "x", "EOS"}));
  // CaboCha with a single line keeps it.
  EXPECT_EQ(RedrawDependencyTree({"EOS"}, DependencyTool::CaboCha, false),
            (std::vector<std::string>{"EOS"}));
}

// In ----+ the corner is replaced first, giving ---┫, and then the first pair of dashes, giving
// ━-┫. In the other order the dashes would be used up in pairs and the corner would be lost. The
// final x disappears because CaboCha's last line is dropped.
TEST(MorphTree, ReplacementsRunInOrderOverEveryOccurrence) {
  // "-O" and "-D" first; two blanks to one full-width blank before " |"; "-+" before "--".
  EXPECT_EQ(RedrawDependencyTree({"a-O b-D", "    |", "  |", "----+", "x"},
                                 DependencyTool::CaboCha, false),
            (std::vector<std::string>{"a┫b┫", "　　|", "　|", "━-┫"}));
}

// ---- finding the tools ------------------------------------------------------------------

TEST(MorphTools, PathsNameTheirToolByFileNameInLowerCase) {
  EXPECT_TRUE(IsChasenPath("/usr/bin/chasen"));
  // Both kinds of slash end the folder part, and the trailing blank is ignored.
  EXPECT_TRUE(IsChasenPath("C:\\Program Files\\ChaSen\\ChaSen.exe "));
  EXPECT_FALSE(IsChasenPath("/opt/chasen/bin/juman"));  // the folder does not count
  EXPECT_TRUE(IsJumanPath("/usr/bin/juman"));
  EXPECT_FALSE(IsJumanPath("/usr/bin/mecab"));  // JUMAN for the morphological page, not for KNP
  EXPECT_EQ(DependencyToolOf("/usr/local/bin/cabocha"), DependencyTool::CaboCha);
  EXPECT_EQ(DependencyToolOf("C:\\knp\\knp.exe"), DependencyTool::Knp);
  // An empty path falls to KNP, so the result alone does not prove that a tool was chosen.
  EXPECT_EQ(DependencyToolOf(""), DependencyTool::Knp);
}

TEST(MorphTools, CandidatesInOrder) {
  // The lookup reads this map instead of the real environment, so the result does not depend on
  // the machine.
  std::map<std::string, std::string> env{{"ProgramFiles", "D:\\PF"}, {"PATH", "/opt/a:/usr/bin:"}};
  // The map is captured by reference, so a variable added later in the test is seen. find is used
  // because operator[] would insert a missing name and make it look set to an empty value.
  auto get = [&env](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  // ProgramFiles(x86) is not set yet, so it adds no candidate; the fixed folders follow the one
  // from the environment.
  EXPECT_EQ(ToolCandidates(AnalyserTool::ChaSen, ToolPlatform::Windows, get),
            (std::vector<std::string>{"D:\\PF\\ChaSen\\chasen.exe",
                                      "C:\\Program Files\\ChaSen\\chasen.exe",
                                      "C:\\Program Files (x86)\\ChaSen\\chasen.exe",
                                      "C:\\Program Files(x86)\\ChaSen\\chasen.exe"}));
  env["ProgramFiles(x86)"] = "D:\\PF86";
  EXPECT_EQ(ToolCandidates(AnalyserTool::CaboCha, ToolPlatform::Windows, get)[1],
            "D:\\PF86\\Cabocha\\bin\\cabocha.exe");
  // The fixed folders come first, then those of PATH. /usr/bin is not repeated, and the empty
  // entry after the last colon adds nothing.
  EXPECT_EQ(ToolCandidates(AnalyserTool::Knp, ToolPlatform::Posix, get),
            (std::vector<std::string>{"/usr/bin/knp", "/usr/local/bin/knp", "/opt/a/knp"}));
  EXPECT_EQ(ToolCandidates(AnalyserTool::Juman, ToolPlatform::Posix, get)[0], "/usr/bin/juman");
  // The test looks at the letter after the slash, so /a/x is refused. Both others would pass, and
  // the earlier one wins.
  const auto found =
      FindTool({"/a/x", "/b/x", "/c/x"}, [](const std::string& p) { return p[1] != 'a'; });
  EXPECT_EQ(found, std::optional<std::string>("/b/x"));
  EXPECT_EQ(FindTool({"/a/x"}, [](const std::string&) { return false; }), std::nullopt);
}

TEST(MorphTools, FindsAToolOnThePath) {
  TempDir dir;
  const std::string knp = Script(dir, "knp", "exit 0\n");
  Script(dir, "cabocha", "exit 0\n");
  ::chmod(dir.file("cabocha").c_str(), 0644);  // not executable: not taken
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
  // Both searches run before PATH is put back and before any check, so a failing check cannot
  // leave the changed PATH to later tests.
  const auto foundKnp = FindTool(AnalyserTool::Knp);
  const auto foundCabocha = FindTool(AnalyserTool::CaboCha);
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(foundKnp, std::optional<std::string>(knp));
  // A real cabocha may be installed elsewhere on this machine, so the test just rules out the file
  // that is not executable.
  EXPECT_NE(foundCabocha, std::optional<std::string>(dir.file("cabocha")));
}

TEST(MorphTools, JumanWithoutACompiledDictionaryIsNamed) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "dic");
  // The dictionary folder is found through this settings file, where it stands on its own line in
  // the grammar section.
  WriteBytes(dir.file("jumanrc"),
             "(文法ファイル\n\t" + (dir.path() / "dic").string() + "\n)\n(辞書ファイル\n)\n");
  WriteBytes(dir.file("dic/JUMAN.connect"), "");  // as the Debian package ships it
  WriteBytes(dir.file("dic/jumandic.pat"), "x");
  // The missing file is passed over and the next one in the list is examined.
  const auto problem = JumanDictionaryProblem({dir.file("missing"), dir.file("jumanrc")});
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("JUMANの辞書が使えません"), std::string::npos);
  EXPECT_NE(problem->find("JUMAN.connect"), std::string::npos);
  // Giving the connection table some content is the one change here, so it alone decides that the
  // problem goes away.
  WriteBytes(dir.file("dic/JUMAN.connect"), "(連接表)");
  EXPECT_EQ(JumanDictionaryProblem({dir.file("jumanrc")}), std::nullopt);
  // Without a readable settings file there is nothing to judge by, and no problem is reported.
  EXPECT_EQ(JumanDictionaryProblem({dir.file("missing")}), std::nullopt);
}

// ---- running the tools --------------------------------------------------------------------

class MorphRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // An optional keeps an unset variable apart from an empty one, so TearDown can restore either
    // state exactly.
    oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);  // the working folders go here
  }
  void TearDown() override {
    if (oldTmp_)
      ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Every working folder is gone after a run.
  bool NoWorkFolderLeft() const {
    // This works because the fake tools and their recordings live in tools_, a separate folder;
    // any entry in tmp_ comes from the run itself.
    return std::filesystem::is_empty(tmp_.path());
  }
  // The bound is generous because the fake tools end at once; tests of hanging tools pass a
  // shorter one. The caller may change further settings before using the result.
  AnalyserRun Run(std::chrono::milliseconds bound = 10s) const {
    AnalyserRun r;
    r.bound = bound;
    return r;
  }
  TempDir tools_;
  TempDir tmp_;
  std::optional<std::string> oldTmp_;
};

TEST_F(MorphRun, ChasenGetsAnArgumentVectorAndItsOutputIsRead) {
  // A folder with a blank and a sentence with shell syntax: both are plain data here.
  std::filesystem::create_directories(tools_.path() / "Cha Sen");
  const std::string tool = OutputFileTool(tools_, "Cha Sen/chasen", "chasen_result.txt");
  const std::vector<std::string> sentences{"今日は良い天気です。", "$(touch hacked); echo '\"x"};
  // The blank added to the path has to be trimmed, or no such program would be found.
  const MorphResult r = RunMorphAnalysis(sentences, tool + " ", Run());
  ASSERT_TRUE(r.ok) << r.notice;
  EXPECT_EQ(r.words.size(), 20u);
  const auto args = Lines(ReadBytes(tools_.file("Cha Sen/chasen.args")));
  ASSERT_EQ(args.size(), 5u);  // no dic/chasenrc beside the tool: no -r
  EXPECT_EQ(args[0], "-F");
  // The backslash and the n arrive as two characters, and no quotes surround the format, because
  // no shell takes part in the call.
  EXPECT_EQ(args[1], "%m %U(%P-)\\n");
  EXPECT_EQ(args[2], "-o");
  EXPECT_NE(args[3].find(kMorphResultFile), std::string::npos);
  EXPECT_NE(args[4].find(kMorphTextFile), std::string::npos);
  // Each sentence ends up on a line of its own, with its shell characters unchanged.
  EXPECT_EQ(ReadBytes(tools_.file("Cha Sen/chasen.input")),
            "今日は良い天気です。\n$(touch hacked); echo '\"x\n");
  // Had the text been run by a shell, touch would have left its file in the current folder; that
  // one and the tools' folder are both checked.
  EXPECT_FALSE(std::filesystem::exists(tools_.path() / "hacked"));
  EXPECT_FALSE(std::filesystem::exists("hacked"));
  EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MorphRun, ChasenTakesTheSettingsFileBesideIt) {
  const std::string tool = OutputFileTool(tools_, "chasen", "chasen_result.txt");
  std::filesystem::create_directories(tools_.path() / "dic");
  WriteBytes(tools_.file("dic/chasenrc"), "");
  // The command depends on what lies on disk beside the tool: with dic/chasenrc there, -r and its
  // path go in front. The result file follows -o and the input file comes last, which is the order
  // OutputFileTool relies on.
  const auto argv = ChasenCommand(tool, "t", "r");
  EXPECT_EQ(argv, (std::vector<std::string>{tool, "-r", tools_.file("dic/chasenrc"), "-F",
                                            "%m %U(%P-)\\n", "-o", "r", "t"}));
  EXPECT_EQ(CabochaCommand(" /x/cabocha ", "t", "r"),
            (std::vector<std::string>{"/x/cabocha", "-I0", "-O4", "-o", "r", "t"}));
}

TEST_F(MorphRun, JumanReadsItsStandardInput) {
  const std::string tool = FilterTool(tools_, "juman", "juman_result.txt");
  const MorphResult r = RunMorphAnalysis({"今日は良い天気です。"}, tool, Run());
  ASSERT_TRUE(r.ok) << r.notice;
  EXPECT_EQ(r.words.size(), 7u);
  // The sentence arrives with a line end added, as it does for ChaSen.
  EXPECT_EQ(ReadBytes(tools_.file("juman.input")), "今日は良い天気です。\n");
  EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MorphRun, JumanThatFindsNoWordIsReportedAsMissingItsDictionary) {
  const std::string tool = Script(tools_, "juman", "cat >/dev/null\necho EOS\n");
  AnalyserRun run = Run();
  // Pointing to a settings file that does not exist keeps the machine's own JUMAN settings out of
  // the test, so the general notice is given and not one that names a dictionary file.
  run.jumanRcFiles = {tools_.file("no-such-rc")};
  const MorphResult r = RunMorphAnalysis({"今日は良い天気です。"}, tool, run);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.notice, kMorphNoticeJumanNoWords);
  // An empty text is no sign of a missing dictionary.
  EXPECT_TRUE(RunMorphAnalysis({}, tool, run).ok);
}

TEST_F(MorphRun, FailuresGiveTheNoticeAndLeaveNothingBehind) {
  // Exit code 0 is not enough for success: without a result file the run is treated as if the tool
  // had not started.
  const std::string silent = Script(tools_, "chasen", "exit 0\n");  // writes no result
  // exec replaces the shell with sleep, so ending this one process leaves no child behind.
  const std::string hanging = Script(tools_, "juman", "exec sleep 30\n");
  struct Case {
    std::string path;
    std::chrono::milliseconds bound;
    std::string notice;
  } cases[] = {
      {tools_.file("nowhere/chasen"), 10s, kMorphNoticeNotStarted},
      {silent, 10s, kMorphNoticeNotStarted},
      {hanging, 300ms, "【解析が終わりませんでした。】\n\n0秒待っても終わらなかったため、中止しました。"},
  };
  for (const Case& c : cases) {
    const auto t0 = std::chrono::steady_clock::now();
    const MorphResult r = RunMorphAnalysis({"文"}, c.path, Run(c.bound));
    // The hanging tool would sleep for 30 seconds, so staying under 5 shows that it was ended and
    // not waited for. Its notice counts whole seconds, so a bound of 300 ms reads as 0.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << c.path;
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.notice, c.notice) << c.path;
    // The working folder has to go on the failing paths as well, including the one where the tool
    // was cut off.
    EXPECT_TRUE(NoWorkFolderLeft()) << c.path;
  }
}

TEST_F(MorphRun, ABareToolNameIsLookedForOnThePath) {
  // The script has to be called exactly juman, since the bare name below is searched for in this
  // folder, which is put at the front of PATH so that it wins over an installed tool.
  FilterTool(tools_, "juman", "juman_result.txt");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (tools_.path().string() + ":" + oldPath).c_str(), 1);
  const MorphResult r = RunMorphAnalysis({"今日は良い天気です。"}, "juman", Run());
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(r.ok) << r.notice;
  EXPECT_EQ(r.words.size(), 7u);
}

TEST_F(MorphRun, AStopEndsTheToolAtOnce) {
  const std::string hanging = Script(tools_, "juman", "exec sleep 30\n");
  // The flag is set before the tool starts, so the run must notice it without waiting for output.
  std::atomic<bool> stop{true};
  const auto t0 = std::chrono::steady_clock::now();
  const ToolOutcome o = RunToolPipeline({{hanging}}, {}, {}, 20s, &stop);
  EXPECT_EQ(o.end, ToolEnd::Stopped);
  // The limit lies well below the 20-second bound, so it was the stop and not the bound that ended
  // the tool.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST_F(MorphRun, CabochaTreeComesBackRedrawn) {
  const std::string tool = OutputFileTool(tools_, "cabocha", "cabocha_result.txt");
  // CaboCha accepts a ChaSen path as the second tool, the very pairing that is refused for KNP.
  const DependencyResult r =
      RunDependencyAnalysis("太郎は花子が読んでいる本を次郎に渡した。", tool, "/usr/bin/chasen", Run());
  ASSERT_TRUE(r.ok) << r.notice;
  EXPECT_EQ(r.lines.size(), 6u);
  EXPECT_EQ(r.lines[0], "　　　太郎は━━━━━┫");
  EXPECT_EQ(ReadBytes(tools_.file("cabocha.input")), "太郎は花子が読んでいる本を次郎に渡した。\n");
  EXPECT_EQ(Lines(ReadBytes(tools_.file("cabocha.args")))[0], "-I0");
  EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MorphRun, KnpReadsJumanThroughAPipe) {
  const std::string juman = FilterTool(tools_, "juman", "juman_result.txt");
  const std::string knp = FilterTool(tools_, "knp", "knp_result.txt");
  const DependencyResult r = RunDependencyAnalysis("太郎と花子が本を読んだ。", knp, juman, Run());
  ASSERT_TRUE(r.ok) << r.notice;
  // The tree is redrawn in JUMAN mode, so the header and EOS come back as empty lines.
  EXPECT_EQ(r.lines, RedrawDependencyTree(FixtureLines("knp_result.txt"), DependencyTool::Knp, true));
  EXPECT_EQ(ReadBytes(tools_.file("juman.input")), "太郎と花子が本を読んだ。\n");
  // KNP receives JUMAN's output byte for byte, with nothing decoded or rewritten between the two.
  EXPECT_EQ(ReadBytes(tools_.file("knp.input")), Fixture("juman_result.txt"));
  EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MorphRun, KnpWithoutJumanIsTheWrongCombination) {
  const std::string knp = FilterTool(tools_, "knp", "knp_result.txt");
  const DependencyResult r = RunDependencyAnalysis("文。", knp, "/usr/bin/chasen", Run());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.notice, kMorphNoticeCombination);
  // The fake KNP would have created this file on its first line, so its absence shows that the
  // pairing is checked before anything is started.
  EXPECT_FALSE(std::filesystem::exists(tools_.file("knp.input")));  // not started
  EXPECT_TRUE(NoWorkFolderLeft());
}

// ---- the Debian packages, when installed ------------------------------------------------

TEST_F(MorphRun, DebianChasenAnalysesAsPackaged) {
  if (!std::filesystem::exists("/usr/bin/chasen")) GTEST_SKIP() << "ChaSen is not installed";
  const MorphResult r =
      RunMorphAnalysis({"今日は良い天気です。", "太郎は花子が読んでいる本を次郎に渡した。"},
                       "/usr/bin/chasen", Run());
  ASSERT_TRUE(r.ok) << r.notice;
  // The whole words are compared, so the installed tool must agree with the fixture on these two
  // sentences in every field.
  EXPECT_EQ(r.words, ParseChasenOutput(FixtureLines("chasen_result.txt")));
  EXPECT_TRUE(NoWorkFolderLeft());
}

TEST_F(MorphRun, DebianJumanWithoutDictionaryIsToldClearly) {
  if (!std::filesystem::exists("/usr/bin/juman")) GTEST_SKIP() << "JUMAN is not installed";
  const MorphResult r = RunMorphAnalysis({"今日は良い天気です。"}, "/usr/bin/juman", Run());
  // A successful run means that the dictionary is there, which leaves nothing to check.
  if (r.ok) GTEST_SKIP() << "this JUMAN has a dictionary";
  // The search uses just the stem of the phrase, so notices that go on differently after it are
  // accepted.
  EXPECT_NE(r.notice.find("JUMANの辞書が使え"), std::string::npos) << r.notice;
  EXPECT_NE(r.notice.find("Debian"), std::string::npos) << r.notice;
}

}  // namespace

}  // namespace scriv
