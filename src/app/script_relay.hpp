#pragma once
// The hand-over between the workers that disassemble a run's scripts (all but script 0) at
// once and the driver's thread, which must pass on what each script reported in the
// sequential order. The relay counts turns, highest first; the driver maps each turn to its
// script.
//
// Contract (one relay per script pass):
//   - Any thread (the workers, the driver's thread working as one of them):
//       Take()            the next script to disassemble, highest first; 0 when none is left
//                         or the pass has stopped. Never blocks beyond a short lock.
//       Publish(n, r)     the report of script n, once for every n that Take() gave out.
//       Stop()            no script is given out after this (a script or a hook failed).
//       WorkerDone(e)     once per worker thread when it takes no more scripts; `e` is a
//                         failure of the worker itself (not of a script), or null.
//   - The driver's thread only:
//       Next(wait)        the next report in turn order (the highest first, down to 1) with its
//                         number. Without `wait` it answers nothing when that report is not
//                         published yet; with `wait` it blocks until it is. It answers
//                         nothing once every report has been handed out, and for a script
//                         that no worker will take because the pass stopped.
//       WaitForWorkers(c) blocks until c workers have called WorkerDone; returns the first
//                         failure they passed, or null.
// A report is handed out once and moved out of the relay.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl {

// What one script's disassembly reported, kept until its turn comes.
struct TScriptReport {
  enum TKind { rkMessage, rkMessageBox, rkDiagnostic };
  std::vector<std::pair<TKind, std::string>> events;
  std::exception_ptr failure;  // what the script threw, if anything
};

class TScriptRelay {
 public:
  explicit TScriptRelay(int highest);

  int Take();
  void Publish(int script, TScriptReport report);
  void Stop();
  void WorkerDone(std::exception_ptr failure);

  std::optional<std::pair<int, TScriptReport>> Next(bool wait);
  std::exception_ptr WaitForWorkers(size_t count);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<TScriptReport>> reports_;  // by script number
  int nextToTake_;
  int nextToHand_;
  bool stopped_ = false;
  bool driverWaits_ = false;
  size_t workersDone_ = 0;
  std::exception_ptr workerFailure_;
};

}  // namespace vl
