// The linked receiver's cost per word: decoding, matching the command table, queueing and
// running (handlers that do nothing), and a file-name word resolved in the start folder. A
// flood of 1 000 words per second costs the main thread about 1000 x this per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/codec.h"
#include "link/control_receiver.h"
#include "session/link_state.h"

namespace {

void BM_ReceiveAndRunWord(benchmark::State& state, const std::string& word) {
  scriv::LinkState link;
  link.setLinking(true);
  scriv::ControlActions none;
  scriv::ControlReceiver r(link, none, {std::filesystem::temp_directory_path(), 256});
  const std::string bytes = scriv::EncodeCp932(word);
  for (auto _ : state) {
    r.OnDatagram(bytes, "10.0.0.2", "10.0.0.1");
    benchmark::DoNotOptimize(r.RunQueued());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_ReceiveAndRunWord, go_Stop, std::string("go_Stop"));
BENCHMARK_CAPTURE(BM_ReceiveAndRunWord, run_MARK_0, std::string("run_MARK_0,◆この部分に注目！"));
BENCHMARK_CAPTURE(BM_ReceiveAndRunWord, go_Mem,
                  std::string("go_Mem,0.0.0.3,音声開始位置=00:01:02"));
// Resolving the name touches the file system (no file is written by the empty handlers).
BENCHMARK_CAPTURE(BM_ReceiveAndRunWord, go_Save2, std::string("go_Save2,day1.cap"));
BENCHMARK_CAPTURE(BM_ReceiveAndRunWord, refused_go_Save2, std::string("go_Save2,../x.cap"));

}  // namespace

BENCHMARK_MAIN();
