// The hand-over between the script workers and the driver's thread: reports come out in
// script order whatever order they were published in, nothing is given out after a stop,
// and the driver never waits for a script that no worker will take.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "app/script_relay.hpp"

namespace vl::test {
namespace {

TScriptReport ReportOf(int n) {
  TScriptReport r;
  r.events.emplace_back(TScriptReport::rkMessage, std::to_string(n));
  return r;
}

TEST(ScriptRelay, HandsReportsOutInScriptOrder) {
  TScriptRelay relay(5);
  std::vector<int> taken;
  for (int n = relay.Take(); n != 0; n = relay.Take()) taken.push_back(n);
  EXPECT_EQ(taken, (std::vector<int>{5, 4, 3, 2, 1}));
  relay.Publish(4, ReportOf(4));
  EXPECT_FALSE(relay.Next(false)) << "5 is not published yet";
  relay.Publish(5, ReportOf(5));
  relay.Publish(2, ReportOf(2));
  std::vector<int> handed;
  while (auto next = relay.Next(false)) {
    handed.push_back(next->first);
    EXPECT_EQ(next->second.events.at(0).second, std::to_string(next->first));
  }
  EXPECT_EQ(handed, (std::vector<int>{5, 4}));
  // A waiting driver is woken by the report it waits for, published on another thread.
  std::thread worker([&] {
    relay.Publish(3, ReportOf(3));
    relay.Publish(1, ReportOf(1));
    relay.WorkerDone(nullptr);
  });
  while (auto next = relay.Next(true)) handed.push_back(next->first);
  worker.join();
  EXPECT_EQ(handed, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(relay.WaitForWorkers(1), nullptr);
}

TEST(ScriptRelay, AStopEndsTheTakingAndTheWaitingForWhatNobodyTook) {
  TScriptRelay relay(999);
  EXPECT_EQ(relay.Take(), 999);
  EXPECT_EQ(relay.Take(), 998);
  TScriptReport failed;
  failed.failure = std::make_exception_ptr(std::runtime_error("script 998"));
  relay.Stop();
  EXPECT_EQ(relay.Take(), 0);
  relay.Publish(999, ReportOf(999));
  relay.Publish(998, std::move(failed));
  EXPECT_EQ(relay.Next(true)->first, 999);
  const auto last = relay.Next(true);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->first, 998);
  EXPECT_TRUE(last->second.failure);
  EXPECT_FALSE(relay.Next(true)) << "script 997 was never taken: no wait for it";
  // A worker's own failure reaches the driver through WaitForWorkers.
  relay.WorkerDone(std::make_exception_ptr(std::runtime_error("set-up")));
  relay.WorkerDone(nullptr);
  EXPECT_NE(relay.WaitForWorkers(2), nullptr);
}

}  // namespace
}  // namespace vl::test
