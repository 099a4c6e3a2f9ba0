// The run's progress lines also reach the input script, which starts its sections on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/run_log.h"

#if VELDRAKE_HAS_HOST_UI
#include "host/ui/input_script.h"

namespace zk {
namespace {

TEST(RunLogTest, ARunLineAnchorsTheInputScript) {
  std::vector<host::ui::ScriptSection> sections;
  std::string error;
  ASSERT_TRUE(host::ui::ParseInputScript("after \"enemy defeated (actor 5\"\n0 down 0x39\n", &sections, &error))
      << error;
  host::ui::InputSchedule& schedule = host::ui::RunInputSchedule();
  schedule.Start(sections);
  std::vector<host::ui::ScriptedKey> keys;
  schedule.Due(0, &keys);
  EXPECT_TRUE(keys.empty());
  ::testing::internal::CaptureStdout();
  LogRunStep("enemy defeated (actor %d, group %d)", 5, 91);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "veldrake: enemy defeated (actor 5, group 91)\n");
  schedule.Due(1, &keys);
  EXPECT_EQ(keys, (std::vector<host::ui::ScriptedKey>{{1, true, 0x39}}));
  schedule.Start({});
}

}  // namespace
}  // namespace zk
#endif
