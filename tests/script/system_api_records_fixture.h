#pragma once
// The system script functions over a disc with small item, recipe and accessory tables.
#include "game_data/game_records_disc.h"
#include "system_api_fixture.h"

namespace script_test {

class SystemApiItemsTest : public game_data_test::GameRecordsTest {
 protected:
  void SetUp() override {
    GameRecordsTest::SetUp();
    ASSERT_TRUE(runner_.registered());
    runner_.Use(db_.get());
  }
  void TearDown() override {
    runner_.Use(nullptr);
    GameRecordsTest::TearDown();
  }
  ScriptRunner runner_;
};

}  // namespace script_test
