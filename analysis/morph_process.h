#pragma once
// Starting an external analyser: an argument vector, never a command line for a shell, with
// its standard input and output taken from and given to files, and a bounded wait.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace scriv {

enum class ToolEnd {
  Exited,      // every program of the pipeline ended by itself (exitCode is the last one's)
  NotStarted,  // a program could not be started (error says why)
  TimedOut,    // still running when the wait's bound was reached: ended by force
  Stopped,     // the stop flag was raised while waiting: ended by force
};

struct ToolOutcome {
  ToolEnd end = ToolEnd::NotStarted;
  int exitCode = -1;
  std::string error;
};

// Runs the commands as one pipeline: the first reads stdinPath (nothing when empty), each
// hands its standard output to the next, and the last writes stdoutPath (created or truncated;
// discarded when empty). Standard error is discarded. argv[0] of each command is the program's
// path, taken as it is, or a bare name looked for on the PATH. Waits until every program ended, at most `bound`,
// looking at `stop` (may be null) every few milliseconds; a program still running then is
// killed with the rest of its process group. When a program cannot be started nothing is left
// running and stdoutPath is removed.
ToolOutcome RunToolPipeline(const std::vector<std::vector<std::string>>& commands,
                            const std::string& stdinPath, const std::string& stdoutPath,
                            std::chrono::milliseconds bound,
                            const std::atomic<bool>* stop = nullptr);

}  // namespace scriv
