/*
 * Gives scripts to workers in falling order and returns their reports to the driver's thread in
 * that same order, whichever finishes first. Take and Next each run down their own counter over
 * one slot per script number. One mutex guards all of it, and one condition variable serves both
 * Next and WaitForWorkers.
 */
#include "app/script_relay.hpp"

namespace vl {

TScriptRelay::TScriptRelay(int highest)
    : reports_(static_cast<size_t>(highest) + 1), nextToTake_(highest), nextToHand_(highest) {}

int TScriptRelay::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || nextToTake_ < 1) return 0;
  return nextToTake_--;
}

void TScriptRelay::Publish(int script, TScriptReport report) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    reports_[static_cast<size_t>(script)] = std::move(report);
    // Only the report the driver is blocked on wakes it; others wait in their slots until Next
    // reaches them.
    wake = driverWaits_ && script == nextToHand_;
  }
  if (wake) changed_.notify_all();
}

void TScriptRelay::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void TScriptRelay::WorkerDone(std::exception_ptr failure) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++workersDone_;
    if (failure && !workerFailure_) workerFailure_ = std::move(failure);
  }
  changed_.notify_all();
}

std::optional<std::pair<int, TScriptReport>> TScriptRelay::Next(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int script = nextToHand_;
  // A script past the last one given out will never be published once the pass stopped.
  auto ended = [&] { return script < 1 || (stopped_ && script <= nextToTake_); };
  // Slot 0 belongs to no script and only gives the reference a valid target once script falls
  // below 1.
  std::optional<TScriptReport>& slot = reports_[static_cast<size_t>(script < 1 ? 0 : script)];
  // If 997 was the last script taken, nextToTake_ is 996: a stopped pass still waits for 997 but
  // ends at 996.
  if (ended()) return std::nullopt;
  if (!slot) {
    if (!wait) return std::nullopt;
    driverWaits_ = true;
    changed_.wait(lock, [&] { return slot.has_value() || ended(); });
    driverWaits_ = false;
    if (!slot) return std::nullopt;
  }
  std::pair<int, TScriptReport> handed(script, std::move(*slot));
  slot.reset();
  --nextToHand_;
  return handed;
}

std::exception_ptr TScriptRelay::WaitForWorkers(size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return workersDone_ >= count; });
  return workerFailure_;
}

}  // namespace vl
