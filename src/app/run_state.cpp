#include "app/run_state.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "app/frame_judge.hpp"
#include "app/script_relay.hpp"
#include "app/source_pass.hpp"
#include "decompile/decompile.hpp"
#include "base/format.hpp"
#include "platform/cores.hpp"
#include "platform/files.hpp"
#include "resource/game_folder_source.hpp"
#include "script/walker.hpp"
#include "vocab/vocab_readers.hpp"

namespace vl {
namespace {

// At most this much of the game is kept between its first reading and the script pass; a
// larger game has the rest read again. It bounds a run's memory with the scripts' own
// buffers.
constexpr uint64_t kKeptBeforeScripts = 6 << 20;
// What a read-ahead takes at most, leaving the rest of that room to what the vocabulary
// chain reads itself.
constexpr uint64_t kReadAheadBytes = 2 << 20;
// The default's workers (see DefaultJobs): one below this many scripts in the game, and
// from there on this many, or the cores when there are fewer.
constexpr size_t kScriptsForWorkers = 128;
constexpr unsigned kDefaultWorkers = 3;

unsigned WorkerCount(unsigned jobs, const TScriptNumbers& held) {
  const unsigned workers = jobs != 0 ? jobs : DefaultJobs(held.count(), platform::UsableCores());
  return std::min(workers, 64u);
}

// The run's scripts in the order it takes them: the numbers above 999 that the source holds,
// highest first, then 999 down to 0, every one of them (a number the source does not hold is
// passed over, but its turn still shows). Script 0 comes last, as its globals count the
// uses of every other script.
std::vector<unsigned> ScriptOrder(const TScriptNumbers& held) {
  std::vector<unsigned> order;
  for (size_t n = held.Next(1000); n < held.size(); n = held.Next(n + 1)) order.push_back(static_cast<unsigned>(n));
  std::reverse(order.begin(), order.end());
  for (unsigned n = 1000; n-- > 0;) order.push_back(n);
  return order;
}

// While this thread reads the vocabulary, another one reads the scripts ahead into the
// keeping source, in the order the script pass takes them, so that the pass finds them in
// memory. Only looks: whatever a source would report about a file is left to the run's own
// read of it. Stops when told to, or when it has taken its share of the room.
class TReadAhead {
 public:
  TReadAhead(const TKeepingSource& source, bool enabled) {
    if (!enabled) return;
    try {
      thread_ = std::thread([this, &source] {
        try {
          uint64_t taken = 0;
          const TScriptNumbers held = source.ScriptNumbers();
          for (const unsigned n : ScriptOrder(held)) {
            if (stop_.load() || taken >= kReadAheadBytes) break;
            if (!held[n]) continue;
            if (const auto file = source.Peek(ScriptFileName(n), kScriptFileLimit).file) taken += file->bytes.size();
          }
        } catch (...) {
          // A read-ahead that fails only leaves more for the pass to read.
        }
      });
    } catch (const std::system_error&) {
      // No thread: the pass reads everything itself.
    }
  }
  ~TReadAhead() { Stop(); }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

unsigned DefaultJobs(size_t scripts, unsigned cores) {
  return scripts < kScriptsForWorkers ? 1u : std::min(kDefaultWorkers, std::max(1u, cores));
}

TRunState::TRunState() : image_(std::make_unique<TScriptImage>()) {
  OpenOutput = platform::CreateFileOutput;
}

std::unique_ptr<TGameSource> TRunState::OpenGameSource(const std::string& gameDirectory) const {
  return OpenGame ? OpenGame(gameDirectory) : resource::OpenGameFolder(gameDirectory);
}

TRunOutcome TRunState::RunDisassembly(const std::string& gameDirectory,
                                      const std::string& outputDirectory) {
  Vocab.Release();
  References.global.ClearAll();
  ResetListingFailures();
  GameDirectory = gameDirectory;
  OutputDirectory = outputDirectory;

  if (!platform::DirectoryExists(GameDirectory)) {
    AddMessage("** Error: Directory " + GameDirectory + " does not exist!");
    return roDirectoryMissing;
  }
  if (!platform::DirectoryExists(OutputDirectory)) {
    AddMessage("** Error: Directory " + OutputDirectory + " does not exist!");
    return roDirectoryMissing;
  }

  // The game folder's files are taken to stay as they are for the run.
  const std::unique_ptr<TGameSource> source = OpenGameSource(GameDirectory);
  // What detection and the vocabulary chain read is kept for the script pass, which then
  // reads each script file once at most.
  TKeepingSource kept(*source, kKeptBeforeScripts);
  Source = &kept;
  // However the run ends, the context does not keep pointing at this run's source.
  struct TForgetSource {
    TRunContext& run;
    ~TForgetSource() { run.Source = nullptr; }
  } forget{*this};
  if (DetectsGeneration) {
    // The source adds what it knows beyond the files (a package: its map's layout).
    const TDetection detection = DetectGeneration(kept, JudgeFramesFromCode);
    Generation = detection.settings;
    if (OnDetected) OnDetected(detection);
  }
  Vocab.halvesSelectors = Generation.EarlyScripts;
  TReadAhead readAhead(kept, WorkerCount(Jobs, kept.ScriptNumbers()) > 1);
  // A step that fails because its listing could not be written has counted a lost
  // listing. The run stops there all the same (the step did not do all its work, and the
  // output folder may take no more), but it does not blame the game's files.
  bool listingLost = false;
  const auto step = [&](bool (*reader)(const TRunContext&, TVocabTables&)) {
    const unsigned lost = ListingFailures();
    if (reader(*this, Vocab)) return true;
    listingLost = ListingFailures() != lost;
    return false;
  };
  const bool chainOk = (!Generation.ReadsWordList || step(Generation.WordListInVocab900 ? ReadWordList900 : ReadWordList)) &&
                       step(ReadClassTable) &&
                       step(ReadSelectorNames) && step(ReadKernelNames);
  if (chainOk && Generation.SplitScripts) ReadSplitExports(*this, Vocab);
  if (chainOk) {
    // The paths as the sequential loop forms them: each step trims one trailing separator.
    const platform::TScriptPathList paths(GameDirectory, OutputDirectory);
    readAhead.Stop();
    sourceStats_ = decompile::TSourceStats();
    const bool sourceFolder = !WritesSource || platform::MakeFolder(TSourcePass::Folder(OutputDirectory));
    if (!sourceFolder) ReportListingFailure("** Error: Unable to make folder " + TSourcePass::Folder(OutputDirectory) + "!");
    DisassembleScripts(paths);
    if (WritesSource) AddMessage(decompile::SummaryLine(sourceStats_));
  } else if (listingLost) {
    AddMessage("** Error: A vocabulary listing could not be written; no script is disassembled!");
  } else {
    AddMessage("The game is missing files! Cannot disassemble!");
  }

  Vocab.Release();
  Source = nullptr;
  if (!chainOk) return roFilesMissing;
  SetStatus("Disassembly completed!");
  return roCompleted;
}

void TRunState::DisassembleScripts(const platform::TScriptPathList& paths) {
  // Numbers the source certainly does not hold are not asked for (their turn still shows).
  const TScriptNumbers held = Source ? Source->ScriptNumbers() : NumbersUpTo999();
  const unsigned workers = WorkerCount(Jobs, held);
  const std::vector<unsigned> order = ScriptOrder(held);
  if (workers <= 1) {
    TScriptContext ctx{*this, Vocab, References, *image_, superclass_};
    std::optional<TSourcePass> source;
    if (WritesSource) source.emplace(*this, Vocab);
    for (const unsigned n : order) {
      const std::string scriptPath = paths.Script(n);
      if (OnStatus) SetStatus("Disassembling: " + scriptPath);
      if (held[n]) {
        DisassembleScript(ctx, scriptPath, paths.Listing(n));
        if (source) source->Write(*this, n);
      }
    }
    if (source) sourceStats_.Add(source->Stats());
    return;
  }

  // Scripts other than 0 depend on each other only through the global variables they mark
  // for script 0, so this thread and workers-1 others take them in turn, each with its own
  // script state, and what each reports is replayed on this thread in the sequential order
  // (the relay's contract is in script_relay.hpp). The relay counts turns: turn t (from the
  // number of turns down to 1) is script order[order.size() - t]. This thread replays
  // whatever is ready after each script it takes itself, and the rest once no script is left
  // to take. Script 0 comes last, on this thread.
  const auto turns = static_cast<int>(order.size() - 1);
  const auto scriptOfTurn = [&](int turn) { return order[order.size() - 1 - static_cast<size_t>(turn)]; };
  TScriptRelay relay(turns);
  std::vector<TOffsetBits> globals(workers);
  std::vector<decompile::TSourceStats> workerStats(workers);
  // Takes scripts until none is left. `between` runs after each one.
  auto work = [&](unsigned worker, const std::function<void()>& between) {
    TScriptImage image;
    TSuperclassTemplate superclass;
    TReferenceLists refs;
    refs.global.ClearAll();
    TRunContext run = *this;
    TScriptReport* current = nullptr;
    run.OnMessage = [&](const std::string& text) { current->events.emplace_back(TScriptReport::rkMessage, text); };
    run.OnStatus = nullptr;
    run.OnMessageBox = [&](const std::string& text) { current->events.emplace_back(TScriptReport::rkMessageBox, text); };
    run.OnDiagnostic = [&](const std::string& text) { current->events.emplace_back(TScriptReport::rkDiagnostic, text); };
    TScriptContext ctx{run, Vocab, refs, image, superclass};
    std::optional<TSourcePass> source;
    if (WritesSource) source.emplace(run, Vocab);
    for (int turn = relay.Take(); turn != 0; turn = relay.Take()) {
      const unsigned n = scriptOfTurn(turn);
      TScriptReport report;
      current = &report;
      try {
        if (held[n]) DisassembleScript(ctx, paths.Script(n), paths.Listing(n));
        if (held[n] && source) source->Write(run, n);
      } catch (...) {
        // The sequential run ends here: no script is taken after this one.
        report.failure = std::current_exception();
        relay.Stop();
      }
      relay.Publish(turn, std::move(report));
      if (between) between();
    }
    globals[worker] = refs.global;
    if (source) workerStats[worker] = source->Stats();
  };
  // A worker whose own set-up fails has taken no script: the others take its share. So
  // does a worker the system cannot start. Workers say when their part is over, so that
  // script 0 need not wait for their threads to wind down (a thread's exit gives its stack
  // back to the system, which is slow); every thread is still joined before anything
  // leaves this function.
  std::vector<std::thread> threads;
  struct TJoinAll {
    std::vector<std::thread>& threads;
    ~TJoinAll() {
      for (std::thread& t : threads) t.join();
    }
  } joinAll{threads};
  for (unsigned w = 1; w < workers; ++w) {
    try {
      threads.emplace_back([&, w] {
        std::exception_ptr setupFailure;
        try {
          work(w, std::function<void()>());
        } catch (...) {
          setupFailure = std::current_exception();
        }
        relay.WorkerDone(setupFailure);
      });
    } catch (const std::system_error&) {
      break;
    }
  }

  // What stops the replay: a script that threw, or a hook that threw while its reports were
  // replayed. Replaying ends there, as the sequential run would have ended.
  std::exception_ptr failure;
  auto replayReady = [&](bool wait) {
    while (!failure) {
      std::optional<std::pair<int, TScriptReport>> next = relay.Next(wait);
      if (!next) return;
      const auto& [turn, report] = *next;
      try {
        if (OnStatus) SetStatus("Disassembling: " + paths.Script(scriptOfTurn(turn)));
        for (const auto& [kind, text] : report.events) {
          switch (kind) {
            case TScriptReport::rkMessage: AddMessage(text); break;
            case TScriptReport::rkMessageBox: ShowMessageBox(text); break;
            case TScriptReport::rkDiagnostic: Diagnose(text); break;
          }
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure) failure = report.failure;
      if (failure) relay.Stop();
    }
  };
  try {
    work(0, [&] { replayReady(false); });
    replayReady(true);
  } catch (...) {
    if (!failure) failure = std::current_exception();
    relay.Stop();
  }
  const std::exception_ptr setupFailure = relay.WaitForWorkers(threads.size());
  if (!failure && setupFailure) failure = setupFailure;
  if (failure) std::rethrow_exception(failure);

  for (const TOffsetBits& marks : globals) References.global.Merge(marks);
  for (const decompile::TSourceStats& stats : workerStats) sourceStats_.Add(stats);
  TScriptContext ctx{*this, Vocab, References, *image_, superclass_};
  if (OnStatus) SetStatus("Disassembling: " + paths.Script(0));
  if (held[0]) {
    DisassembleScript(ctx, paths.Script(0), paths.Listing(0));
    if (WritesSource) {
      TSourcePass source(*this, Vocab);
      source.Write(*this, 0);
      sourceStats_.Add(source.Stats());
    }
  }
}

}  // namespace vl
