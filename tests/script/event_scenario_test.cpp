// Event scripts compiled by asbc in a scenario, and the pass on a worker thread while
// another thread posts events.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "event_fixture.h"
#include "runtime/async/thread.h"

namespace {

using app::system::script::Script;
using script_test::EventScriptFixture;

class EventScenarioTest : public EventScriptFixture {
 protected:
  std::string Lists() {
    std::ostringstream out;
    const auto put = [&out](const char* tag, const std::vector<Script*>& list) {
      out << tag << "[";
      for (size_t i = 0; i < list.size(); ++i) out << (i ? " " : "") << std::hex << list[i]->script_id() << ":" << std::dec << list[i]->state();
      out << "]";
    };
    put("R", system_->RunningScripts());
    put(" W", system_->WaitingScripts());
    return out.str();
  }
};

TEST_F(EventScenarioTest, ParentChildAndAHandlerWokenScriptGiveTheExpectedTrace) {
  for (const auto& [id, name] : {std::pair{0x70u, "event_parent"}, {0x71u, "event_child"}, {0x72u, "event_waker"}}) {
    const std::vector<uint8_t> bytes = script_test::FixtureByteCode(name);
    ASSERT_FALSE(bytes.empty()) << name;
    PlaceBytes(id, bytes);
  }
  Begin();
  Add(0x70, 0, true);
  Add(0x72);
  std::vector<std::string> trace;
  Pass();
  trace.push_back(Lists());
  Pass();  // the child's module is pending
  trace.push_back(Lists());
  ASSERT_TRUE(Settle());
  Pass();
  trace.push_back(Lists());
  system_->PostEvent(1, 0x70, 9, 0, 0, 0);
  system_->PostEvent(0, 0, 0, 0, 0, 0);
  Pass();
  trace.push_back(Lists());
  Pass();
  trace.push_back(Lists());
  Pass();
  trace.push_back(Lists());
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "R[71:1] W[70:12 72:12]",
                       "R[71:1] W[70:12 72:12]",
                       "R[] W[70:12 72:12 71:6]",
                       "R[70:7] W[72:6]",
                       "R[] W[72:6 70:6]",
                       "R[] W[72:6]",  // the parent was started to be deleted when ended
                   }));
  EXPECT_EQ(system_->GetSystemVariable(1).AsInteger(), 5);
  EXPECT_EQ(system_->GetSystemVariable(2).AsInteger(), 9);
  EXPECT_EQ(system_->GetSystemVariable(3).AsInteger(), 1);
}

TEST_F(EventScenarioTest, ThePassRunsOnAWorkerWhileTheMainThreadPostsEvents) {
  AddSource(0x80, R"(
    void on(uint a, uint b, uint c, uint d) { trace(int(a)); }
    int main() { CInterruptSet(0, "on"); CYieldSetWaitMode(12); yield(); return 0; })");
  Begin();
  constexpr uint32_t kScripts = 4;
  constexpr uint32_t kEvents = 200;
  for (uint32_t g = 1; g <= kScripts; ++g) Add(0x80, g);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      system_->Update();
      std::this_thread::yield();
    }
    app::system::ScriptThreadCleanup();
  });
  for (uint32_t i = 1; i <= kEvents; ++i) {
    system_->PostEvent(0, i, 0, 0, 0);
    EXPECT_EQ(system_->FindScript(0x80, 3)->group_id(), 3u);
    system_->IsIdle();
    if (i % 16 == 0) std::this_thread::yield();
  }
  for (int spin = 0; spin < 2000000 && TraceNow().size() < kScripts * kEvents; ++spin) std::this_thread::yield();
  stop.store(true);
  worker.join();
  const std::vector<int> t = TraceNow();
  ASSERT_EQ(t.size(), kScripts * kEvents);
  // Each event reaches the four scripts in turn, in posting order.
  for (uint32_t i = 0; i < kEvents; ++i) {
    for (uint32_t k = 0; k < kScripts; ++k) EXPECT_EQ(t[i * kScripts + k], static_cast<int>(i + 1));
  }
}

}  // namespace
