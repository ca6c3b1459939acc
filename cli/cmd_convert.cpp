// convert INPUT -o OUTPUT: reads a .cap or legacy .log file as the main window's load does and
// writes it as its save does (".cap" forced). What the read found (lines read, records kept,
// bad lines, lines skipped, characters replaced) goes to stderr as one line; a file without
// a single record is an error and nothing is written.
#include "cli/args.h"
#include "cli/commands.h"
#include "core/cap_file.h"

#include <iostream>

namespace scriv::cli {

namespace {

int RunConvert(const std::vector<std::string>& argv) {
  Args args(argv, {"out"}, {}, {{"-o", "out"}});
  if (args.positional().size() != 1)
    throw UsageError("usage: scrivlog-cli convert INPUT -o OUTPUT");
  const std::string input = args.positional()[0];
  const std::string output = args.required("out");

  ReadReport report;
  const LineStore lines = LoadLogFile(input, report);
  const std::string written = SaveCapFile(lines, output);
  std::cerr << "convert: " << DescribeReadReport(report) << "; wrote " << written << "\n";
  return 0;
}

const CommandRegistrar kConvert(
    "convert", "INPUT -o OUTPUT    read a .cap or legacy .log file, write it as .cap", RunConvert);

}  // namespace

}  // namespace scriv::cli
