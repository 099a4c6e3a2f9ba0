#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "script_disc.h"

namespace {

class LoaderThreadsTest : public script_test::ScriptDiscFixture {};

// Scripts of other modules keep running on two threads while the loader thread loads.
TEST_F(LoaderThreadsTest, LoadsWhileTwoThreadsRunOtherModules) {
  const std::vector<uint8_t> yield = script_test::FixtureByteCode("yield_twice");
  Place("yield", yield, &yield);
  Start();
  const std::vector<uint8_t> counter = script_test::FixtureByteCode("counter");
  app::system::ScriptModuleRef refs[2];
  const char* names[2] = {"counter_a", "counter_b"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(app::system::LoadModuleByteCode(scripts_->engine(), names[i], counter.data(), counter.size()));
    refs[i].module = Module(names[i]);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  auto run = [&](app::system::ScriptModuleRef* ref) {
    while (!stop.load()) {
      AngelScript::asIScriptContext* slot = app::system::PrepareScriptFunction(ref, "step");
      if (slot == nullptr) {
        ++wrong;
        break;
      }
      slot->SetArgDWord(0, 100);
      if (app::system::ExecuteScriptContext(&slot) != 4950u) ++wrong;
    }
    app::system::ScriptThreadCleanup();
  };
  std::thread a(run, &refs[0]);
  std::thread b(run, &refs[1]);
  for (int round = 0; round < 3; ++round) {
    scripts_->AddModule(script_test::kMenuFolder, "yield.asb", "menu");
    ASSERT_TRUE(AllLoaded());
    EXPECT_NE(Module("menu"), nullptr);
    scripts_->ReleaseModule("menu");
    Frame();
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
