#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asset_test_disc.h"
#include "game_data/addon_contents.h"

namespace game_data_test {
namespace {

using app::system::AddonContents;

// A list whose entries take two steps each to load, recording loads and releases.
class CountingList : public AddonContents {
 public:
  using AddonContents::AddonContents;
  std::vector<uint32_t> loaded, released;

 protected:
  bool LoadEntry(uint32_t, Entry& entry) override {
    if (!half_done_) return half_done_ = true, false;
    half_done_ = false;
    loaded.push_back(entry.id);
    return true;
  }
  void ReleaseEntry(uint32_t, Entry& entry) override { released.push_back(entry.id); }

 private:
  bool half_done_ = false;
};

class AddonContentsTest : public asset_test::AssetFixture {
 protected:
  void WriteAddon(uint32_t app_id, uint16_t number) {
    asset_test::PackedArchive archive;
    archive.Add("param/" + std::to_string(app_id), asset_test::Bytes("x"));
    ASSERT_TRUE(disc_.WriteAddon(app_id, archive, number));
  }
  // Steps the list's loading with the asset pump until it is idle; the steps taken.
  int StepUntilIdle(AddonContents& list) {
    int steps = 0;
    EXPECT_TRUE(asset_test::PumpUntil(manager(), [&] { return ++steps, !list.StepLoading(); }));
    return steps;
  }
};

TEST_F(AddonContentsTest, StepsScanEnumerateAndLoadOnTheAddonManager) {
  WriteAddon(3001, 1);
  WriteAddon(3002, 2);
  source_.SetItems({{3001, "one"}, {3002, "two"}});
  StartAssets();
  CountingList list(&manager(), 1);
  EXPECT_FALSE(list.StepLoading()) << "nothing asked for yet";
  list.RequestRebuild();
  EXPECT_TRUE(list.StepLoading()) << "the scan request is a busy step";
  EXPECT_GE(StepUntilIdle(list), 4) << "two entries of two steps each";
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.state(), AddonContents::kReady);
  EXPECT_EQ(list.loaded, (std::vector<uint32_t>{list.At(0)->id, list.At(1)->id}));
  EXPECT_EQ(list.At(0)->kind, 1u);
  EXPECT_FALSE(list.At(2));

  CountingList other_kind(&manager(), 3);
  other_kind.RequestRebuild();
  StepUntilIdle(other_kind);
  EXPECT_EQ(other_kind.size(), 0u) << "no add-on of that kind";

  list.Clear();
  EXPECT_EQ(list.released.size(), 2u);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.state(), AddonContents::kRebuild);
  StepUntilIdle(list);
  EXPECT_EQ(list.size(), 2u) << "a cleared list rebuilds on the next steps";
  list.ReleaseAll();
  EXPECT_EQ(list.released.size(), 4u);
  EXPECT_FALSE(list.StepLoading());
}

}  // namespace
}  // namespace game_data_test
