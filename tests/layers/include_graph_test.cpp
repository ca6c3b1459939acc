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
// link/, views/ and session/ do not exist yet; their rules are here so that they start right.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      {"core/", false, {"core"}, {}},
      {"net/", false, {"core", "net"}, {}},
      {"capture/", false, {"core", "net", "capture"}, {}},
      {"link/", false, {"core", "net", "link"}, {}},
      {"replay/", false, {"core", "replay"}, {}},
      {"analysis/", false, {"core", "replay", "analysis"}, {}},
      {"views/", false, {"core", "replay", "analysis", "views"}, {}},
      {"session/", false, {"core", "net", "capture", "link", "replay", "analysis", "views", "session"}, {}},
      // scrivlog-cli: the domain without Qt. Today it borrows the two Qt-free headers of app/;
      // the session layer will take them over and remove these exceptions.
      {"cli/",
       false,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "cli"},
       {"app/direct_capture_host.h", "app/exception_reporter.h"}},
      // The Qt-free part of app/ that scrivlog-cli includes stays Qt-free and needs no window.
      {"app/direct_capture_host.h", false, {"core", "net", "capture"}, {}},
      {"app/exception_reporter.h", false, {"core"}, {}},
      {"app/exception_reporter.cpp", false, {"core"}, {"app/exception_reporter.h"}},
      // The shell: Qt adapters and the application object. Only main() creates the windows.
      {"app/",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "app"},
       {}},
      {"app/main.cpp",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "app", "ui"},
       {}},
      // Qt adapters of the domain and the sessions' bridges: no window.
      {"adapters/", true, {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "adapters"}, {}},
      // The windows: everything but the command-line tool.
      {"ui/",
       true,
       {"core", "net", "capture", "link", "replay", "analysis", "views", "session", "adapters", "app", "ui"},
       {}},
      // The test peer: the domain, no Qt.
      {"tools/", false, {"core", "net"}, {}},
  };
  return rules;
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
  if (!rule) return out;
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
      if (slash == std::string::npos) continue;  // a header beside it, or the generated version header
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
      {"replay/play_data.cpp", "#include \"net/udp.h\"", false},
      {"analysis/count_chars.cpp", "#include \"replay/play_data.h\"", true},
      {"capture/filter.cpp", "#include \"app/qt_net.h\"", false},
      {"cli/cmd_capture.cpp", "#include \"app/direct_capture_host.h\"", true},
      {"cli/cmd_capture.cpp", "#include \"app/qt_prompt.h\"", false},
      {"cli/main.cpp", "#include <QCoreApplication>", false},
      {"cli/main.cpp", "#include \"ui/Scriv_main.h\"", false},
      {"app/main.cpp", "#include \"ui/Scriv_main.h\"", true},
      {"app/qt_net.cpp", "#include \"ui/Scriv_main.h\"", false},
      {"app/qt_net.cpp", "#include \"cli/args.h\"", false},
      {"app/exception_reporter.h", "#include <QString>", false},
      {"ui/Scriv_play.cpp", "#include \"cli/commands.h\"", false},
      {"ui/Scriv_play.cpp", "#include \"replay/replay_driver.h\"", true},
      {"tools/mojiren_sim.cpp", "#include <QtCore/QString>", false},
  };
  for (const auto& c : cases) {
    const auto v = Violations(c.path, std::string("// head\n") + c.line + "\n");
    EXPECT_EQ(v.empty(), c.allowed) << c.path << ": " << c.line;
    if (!c.allowed && !v.empty()) {
      // The message names the file and line, the include and the rule.
      EXPECT_NE(v[0].find(std::string(c.path) + ":2:"), std::string::npos) << v[0];
      EXPECT_NE(v[0].find("rule '"), std::string::npos) << v[0];
    }
  }
}

TEST(IncludeGraph, TheSourceTreeKeepsTheAllowedGraph) {
  const fs::path root = SCRIV_SOURCE_DIR;
  std::size_t files = 0;
  std::vector<std::string> violations;
  for (const auto& r : Rules()) {
    const fs::path dir = root / fs::path(std::string(r.scope));
    if (r.scope.back() != '/' || !fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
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
