// export INPUT --format cap|csv-all|csv-raw|csv-accuracy|xlsx|html|lua --out PATH [--script FILE]:
// the export window's formats over the play data list of INPUT loaded with the Replay window's
// default settings (html: INPUT is a folder of .cap files, every one loaded and analysed).
// lua runs the script's ExportFile as a script chosen in the export window's dialog does; its
// SaveDialog answers PATH. SIGINT or SIGTERM stops a script or a report (exit 130 or 143).
#include <iostream>
#include <stdexcept>
#include <stop_token>
#include <string>

#if SCRIV_HAVE_LUA
#include "analysis/lua_host.h"
#endif
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "core/codec.h"
#include "core/prompt.h"
#include "scriv_version.h"
#include "session/analyze_file.h"
#include "views/export_formats.h"
#include "views/html_report.h"
#if SCRIV_HAVE_XLSX
#include "views/xlsx_export.h"
#endif

namespace scriv::cli {

namespace {

std::string OneLine(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (c == '\r') continue;
    folded += c == '\n' ? ' ' : c;
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return folded;
}

// Load warnings and a script's messages go to stderr, one line each. A script's save dialog
// answers the --out path; its other dialogs and input boxes are cancelled.
class ExportPrompt : public DecliningPrompt {
 public:
  explicit ExportPrompt(std::string out = {}) : out_(std::move(out)) {}
  void message(const std::string& caption, const std::string& text, PromptIcon) override {
    std::cerr << "scrivlog-cli: " << DisplayText(OneLine(caption + ": " + text)) << "\n";
  }
  std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                            const std::string&) override {
    return out_;
  }

 private:
  std::string out_;
};

int RunExport(const std::vector<std::string>& argv) {
  Args args(argv, {"format", "out", "script"}, {}, {{"-o", "out"}});
  if (args.positional().size() != 1)
    throw UsageError(
        "usage: scrivlog-cli export INPUT --format cap|csv-all|csv-raw|csv-accuracy|xlsx|html|lua "
        "--out PATH [--script FILE]");
  const std::string input = args.positional()[0];
  const std::string format = args.required("format");
  const std::string out = args.required("out");
  const std::map<std::string, ExportFormat> formats = {
      {"cap", ExportFormat::Cap},        {"csv-all", ExportFormat::CsvAll},
      {"csv-raw", ExportFormat::CsvRaw}, {"csv-accuracy", ExportFormat::CsvAccuracy},
      {"xlsx", ExportFormat::Xlsx},      {"html", ExportFormat::Html},
      {"lua", ExportFormat::Lua}};
  const auto f = formats.find(format);
  if (f == formats.end())
    throw UsageError(
        "option --format must be cap, csv-all, csv-raw, csv-accuracy, xlsx, html or "
        "lua, not \"" +
        format + "\"");
  if (f->second == ExportFormat::Lua && !args.value("script"))
    throw UsageError("--format lua needs --script FILE");
  if (f->second != ExportFormat::Lua && args.value("script"))
    throw UsageError("--script is only for --format lua");

  if (f->second == ExportFormat::Html) {
    StopSignals signals;
    std::stop_source stop;
    int signal = 0;
    HtmlReportHooks hooks;
    hooks.stop = stop.get_token();
    hooks.pictures = LinkedRadarPictures();
    hooks.progress = [&](const std::string&, int, int) {
      if (const int s = signals.Wait(0)) {
        signal = s;
        stop.request_stop();
      }
    };
    hooks.load = [](const std::string& path) {
      return LoadPlayDataFile(path, PlayDataSettings{}, nullptr);
    };
    hooks.analyze = [](AnalysisEngine& engine, const PlayData& data, ReadingCache& readings,
                       AnalysisHost host) {
      return AnalyzePlayData(engine, data, readings, std::move(host));
    };
    std::string written;
    if (WriteHtmlReport(input, out, hooks, &written) == HtmlReportOutcome::Cancelled) {
      std::cerr << "scrivlog-cli: export stopped; nothing written\n";
      return 128 + (signal ? signal : SIGINT);
    }
    std::cerr << "export: wrote " << written << "\n";
    return 0;
  }

  ExportPrompt loadPrompt;
  const std::shared_ptr<const PlayData> data =
      LoadPlayDataFile(input, PlayDataSettings{}, &loadPrompt);
  if (f->second == ExportFormat::Lua) {
#if !SCRIV_HAVE_LUA
    throw std::runtime_error("this build of scrivlog-cli has no Lua");
#else
    StopSignals signals;
    int signal = 0;
    ExportPrompt prompt(out);
    LuaTextTable table;
    std::string state;
    LuaRunContext ctx;
    ctx.playData = data.get();
    ctx.prompt = &prompt;
    ctx.windows = &table;
    ctx.stateText = &state;
    ctx.version = SCRIV_VERSION_TEXT;
    ctx.shouldStop = [&] {
      if (!signal) signal = signals.Wait(0);
      return signal != 0;
    };
    const LuaRunResult r = RunLuaScript(*args.value("script"), LuaEntry::ExportDialog, ctx);
    switch (r.outcome) {
      case LuaOutcome::Done:
      case LuaOutcome::HookHandled: return 0;
      case LuaOutcome::Stopped:
        std::cerr << "scrivlog-cli: " << DisplayText(kLuaStoppedText) << "\n";
        return 128 + signal;
      default: return 1;  // the prompt printed the report
    }
#endif
  }
  std::string written;
  if (f->second == ExportFormat::Xlsx) {
#if SCRIV_HAVE_XLSX
    written = WriteXlsxExport(*data, out);
#else
    throw std::runtime_error("this build of scrivlog-cli has no spreadsheet export");
#endif
  } else {
    written = WriteExport(*data, f->second, out);
  }
  std::cerr << "export: wrote " << written << "\n";
  return 0;
}

const CommandRegistrar kExport(
    "export",
    "INPUT --format cap|csv-all|csv-raw|csv-accuracy|xlsx|html|lua --out PATH [--script FILE]    "
    "export a log (html: a folder of .cap files)",
    RunExport);

}  // namespace

}  // namespace scriv::cli
