// The allowed include graph between the source folders, checked against every #include line
// of the tree. A project header is included by its path from the source root ("core/text.h");
// a Qt header is any <Q...> include. Each file is judged by the most specific rule whose scope
// is a prefix of its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace scriv {
namespace {

namespace fs = std::filesystem;

struct Rule {
  std::string_view scope;                 // "core/" (a folder) or "app/main.cpp" (one file)
  bool qt;                                // may include Qt headers
  std::vector<std::string_view> folders;  // project folders whose headers it may include
  std::vector<std::string_view> headers;  // single headers allowed beyond those folders
};

// The domain: standard C++ only. Dependencies run one way:
// core <- net <- capture/link; core <- replay <- analysis <- views.
// Above it: session <- adapters <- ui <- app, and session <- cli.
// link/ and views/ do not exist yet; their rules are here so that they start right.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {"core/", false, {"core"}, {}},
      {"net/", false, {"core", "net"}, {}},
      {"capture/", false, {"core", "net", "capture"}, {}},
      {"link/", false, {"core", "net", "link"}, {}},
      {"replay/", false, {"core", "replay"}, {}},
      {"analysis/", false, {"core", "replay", "analysis"}, {}},
      {"views/", false, {"core", "replay", "analysis", "views"}, {}},
      // The engines assembled once for the windows and scrivlog-cli: the domain, no Qt.
      {"session/",
       false,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session"},
       {}},
      // scrivlog-cli: the sessions and the domain, no Qt.
      {"cli/",
       false,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "cli"},
       {}},
      // Qt implementations of the domain's interfaces and the sessions' bridges: no window.
      {"adapters/",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "adapters"},
       {}},
      // The windows: the adapters, the sessions and the domain; never the shell (app/) nor the
      // command-line tool.
      {"ui/",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "adapters",
        "ui"},
       {}},
      // The shell: main(), the application object. The only folder that includes ui/.
      {"app/",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "adapters",
        "ui", "app"},
       {}},
      // The test peer: the domain, no Qt.
      {"tools/", false, {"core", "net"}, {}},
      // The sound engine: a Qt program (Core, Network, Multimedia) over the voice protocol.
      {"tools/scriv_sound.cpp", true, {"core", "replay"}, {}},
      // The capture helper: the captures and their pipe protocol, no Qt.
      {"tools/scrivlog_capture_helper.cpp", false, {"core", "capture"}, {}},
      // The icon renderer of the package build: Qt Gui and Svg alone.
      {"tools/render_icon.cpp", true, {}, {}},
  };
  return rules;
}

// Folders that may include anything: tests, benchmarks, fuzz targets.
bool FreeFolder(std::string_view folder) {
  return folder == "tests" || folder == "bench" || folder == "fuzz";
}

const Rule* RuleFor(std::string_view path) {
  const Rule* best = nullptr;
  for (const auto& r : Rules()) {
    if (path.substr(0, r.scope.size()) == r.scope && (!best || r.scope.size() > best->scope.size()))
      best = &r;
  }
  return best;
}

std::string Describe(const Rule& r) {
  std::string s = "rule '" + std::string(r.scope) + "' allows";
  for (auto f : r.folders) s += " " + std::string(f) + "/";
  for (auto h : r.headers) s += " " + std::string(h);
  s += r.qt ? " and Qt" : ", no Qt";
  return s;
}

// The violations in one file's text ("path:line: includes X, but rule ... allows ...").
std::vector<std::string> Violations(const std::string& path, const std::string& text) {
  std::vector<std::string> out;
  const Rule* rule = RuleFor(path);
  if (!rule) {
    out.push_back(path + ": no rule of the include graph covers its folder; add one");
    return out;
  }
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string target = m[2];
    bool ok = true;
    if (m[1] == "<") {
      // System and library headers; only Qt's are restricted.
      const bool isQt = target[0] == 'Q';
      ok = !isQt || rule->qt;
    } else {
      const auto slash = target.find('/');
      if (slash == std::string::npos)
        continue;  // a header beside it, or the generated version header
      const std::string_view folder = std::string_view(target).substr(0, slash);
      ok = std::find(rule->folders.begin(), rule->folders.end(), folder) != rule->folders.end() ||
           std::find(rule->headers.begin(), rule->headers.end(), target) != rule->headers.end();
    }
    if (!ok) {
      out.push_back(path + ":" + std::to_string(n) + ": includes " + std::string(m[1]) + target +
                    (m[1] == "<" ? ">" : "\"") + ", but " + Describe(*rule));
    }
  }
  return out;
}

TEST(IncludeGraph, RulesCatchWhatTheyForbid) {
  struct Case {
    const char* path;
    const char* line;
    bool allowed;
  } cases[] = {
      {"core/text.cpp", "#include \"core/codec.h\"", true},
      {"core/text.cpp", "#include \"net/ports.h\"", false},
      {"core/text.cpp", "  #  include <QString>", false},
      {"core/text.cpp", "#include <net/if.h>", true},
      {"core/exception_reporter.h", "#include <QString>", false},
      {"net/participation.cpp", "#include \"core/mecab_reading.h\"", true},
      {"replay/play_data.cpp", "#include \"net/udp.h\"", false},
      {"analysis/count_chars.cpp", "#include \"replay/play_data.h\"", true},
      {"capture/filter.cpp", "#include \"adapters/qt_net.h\"", false},
      {"capture/filter.cpp", "#include \"session/recorder_session.h\"", false},
      {"session/recorder_session.cpp", "#include \"capture/direct_capture.h\"", true},
      {"session/recorder_session.cpp", "#include <QObject>", false},
      {"session/recorder_session.cpp", "#include \"adapters/recorder_bridge.h\"", false},
      {"session/replay_session.cpp", "#include \"cli/args.h\"", false},
      {"adapters/recorder_bridge.cpp", "#include \"ui/Scriv_main.h\"", false},
      {"cli/cmd_capture.cpp", "#include \"session/direct_capture_session.h\"", true},
      {"cli/cmd_capture.cpp", "#include \"app/direct_capture_host.h\"", false},
      {"cli/cmd_record.cpp", "#include \"session/recorder_session.h\"", true},
      {"cli/main.cpp", "#include \"core/exception_reporter.h\"", true},
      {"cli/cmd_capture.cpp", "#include \"adapters/qt_prompt.h\"", false},
      {"cli/main.cpp", "#include \"app/scriv_application.h\"", false},
      {"cli/main.cpp", "#include <QCoreApplication>", false},
      {"cli/main.cpp", "#include \"ui/Scriv_main.h\"", false},
      {"adapters/qt_net.cpp", "#include <QSocketNotifier>", true},
      {"adapters/qt_net.cpp", "#include \"session/recorder_session.h\"", true},
      {"adapters/qt_net.cpp", "#include \"ui/Scriv_main.h\"", false},
      {"adapters/qt_net.cpp", "#include \"app/scriv_application.h\"", false},
      {"adapters/qt_net.cpp", "#include \"cli/args.h\"", false},
      {"ui/Scriv_main.cpp", "#include \"adapters/error_log_switch.h\"", true},
      {"ui/Scriv_main.cpp", "#include \"app/scriv_application.h\"", false},
      {"ui/Scriv_play.cpp", "#include \"cli/commands.h\"", false},
      {"ui/Scriv_play.cpp", "#include \"replay/replay_driver.h\"", true},
      {"app/main.cpp", "#include \"ui/Scriv_main.h\"", true},
      {"app/scriv_application.cpp", "#include \"adapters/error_log_switch.h\"", true},
      {"app/main.cpp", "#include \"cli/args.h\"", false},
      {"tools/mojiren_sim.cpp", "#include <QtCore/QString>", false},
      {"ui/Scriv_ana.cpp", "#include \"adapters/analysis_worker.h\"", true},
      {"adapters/analysis_worker.cpp", "#include \"ui/Scriv_ana.h\"", false},
      {"analysis/analysis_engine.cpp", "#include \"adapters/analysis_worker.h\"", false},
      {"newfolder/thing.cpp", "#include <string>", false},  // a folder without a rule
  };
  for (const auto& c : cases) {
    const auto v = Violations(c.path, std::string("// head\n") + c.line + "\n");
    EXPECT_EQ(v.empty(), c.allowed) << c.path << ": " << c.line;
    if (!c.allowed && !v.empty()) {
      // The message names the file and line, the include and the rule; or the missing rule.
      const bool ruled = RuleFor(c.path) != nullptr;
      EXPECT_NE(v[0].find(std::string(c.path) + (ruled ? ":2:" : ": no rule")), std::string::npos)
          << v[0];
      if (ruled) {
        EXPECT_NE(v[0].find("rule '"), std::string::npos) << v[0];
      }
    }
  }
}

TEST(IncludeGraph, TheSourceTreeKeepsTheAllowedGraph) {
  const fs::path root = SCRIV_SOURCE_DIR;
  std::size_t files = 0;
  std::vector<std::string> violations;
  // Every top-level folder of the source tree but the free ones and build folders.
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 || FreeFolder(name) ||
        fs::exists(top.path() / "CMakeCache.txt"))
      continue;
    for (const auto& e : fs::recursive_directory_iterator(top.path())) {
      const auto ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream f(e.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      const auto v = Violations(fs::relative(e.path(), root).generic_string(), text);
      violations.insert(violations.end(), v.begin(), v.end());
      ++files;
    }
  }
  EXPECT_GT(files, 100u) << "the source tree was not found under " << root;
  for (const auto& v : violations) ADD_FAILURE() << v;
}

}  // namespace
}  // namespace scriv
