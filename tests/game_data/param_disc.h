#pragma once
// A data folder of parameter tables written from table text, with the asset manager
// over it, and helpers that pump the asset manager and the database together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_test_disc.h"
#include "formats/param_table_writer.h"
#include "game_data/database.h"

namespace game_data_test {

inline std::vector<uint8_t> Table(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(formats::CompileParamTable(text, &out, &error)) << error;
  return out;
}

// Every resident table, each with one small record, so that a database over the
// folder can finish loading.
inline const char* const kResidentTexts[app::system::kResidentTableCount] = {
    "record 1\nf32 9.8\nat 180\nu16 1 2 3 4 5 6 7\nu8 20 30 40\nrecord 2\nu16 100\n",  // game_system_param
    "record 5\nu32 0x1234\n",                                                         // item_param
    "record 1\nu32 1 2 3 4\nu8 1\n",                                                  // tutorial_param
    "record 0x1e\nu32 0x41 0 0x61\n",                                                 // keyboard_information_param
    "record 1\nu32 1\n",                                                              // scenario_summary_param
    "record 1\nu32 1\n",                                                              // character_ability_param
    "record 1\nu32 1 2 3\nu8 4 1 0 1 0\n",                                            // accessory_ability_param
    "record 1\nu32 1\n",                                                              // accessory_performance_param
    "record 1\nu32 1\n",                                                              // exchange_item_recipe_param
    "record 1\nu32 1\n",                                                              // exploration_recipe_param
    "record 1\nu32 1\n",                                                              // fast_travel_param
    "record 1\nu32 1\n",                                                              // pirate_karma_category_param
    "record 1\nf32 1.5\n",                                                            // character_form_param (short)
    "record 7\nu32 0x99 1 0\n",                                                       // character_form_list
    "record 0x100\nu32 3\nrecord 0x200\nrecord 0x300\nu32 0\n"
    "record hash:indexed_flags\nu32 0x200 0x300\n",                                   // game_flag
    "record 1\nu32 1\n",                                                              // treasure_param (short)
    "record 1\nu32 1\n",                                                              // mission_param (no archive)
};

class ParamDiscTest : public asset_test::AssetFixture {
 protected:
  void WriteTable(const std::string& name, const std::string& text) {
    ASSERT_TRUE(disc_.Write("param/" + name + ".qarc", Table(text)));
  }
  void WriteResidentTables(int skip = -1) {
    for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
      if (static_cast<int>(i) == skip) continue;
      WriteTable(app::system::ResidentTableName(static_cast<app::system::ResidentTable>(i)), kResidentTexts[i]);
    }
  }
  void StartDatabase() {
    StartAssets();
    db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
  }
  // The asset pump and the database's update once.
  void Frame() {
    manager().Update();
    db_->Update();
  }
  template <typename Done>
  bool FrameUntil(Done done) {
    return asset_test::PumpUntil(manager(), [&] {
      db_->Update();
      return done();
    });
  }
  bool WaitTables(std::vector<uint32_t> list) {
    return FrameUntil([&] { return !db_->AreParamTablesLoading(list.data(), static_cast<uint32_t>(list.size())); });
  }
  void TearDown() override {
    db_.reset();
    AssetFixture::TearDown();
  }

  std::unique_ptr<app::system::Database> db_;
};

}  // namespace game_data_test
