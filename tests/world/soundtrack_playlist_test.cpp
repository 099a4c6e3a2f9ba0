#include "world/action/soundtrack_playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace app::game::action {
namespace {

uint32_t Counting(void* context) { return (*static_cast<uint32_t*>(context))++; }

std::vector<uint32_t> Play(SoundtrackPlaylist& list, const std::vector<uint32_t>& ids, bool shuffle, int times) {
  std::vector<uint32_t> out;
  for (int i = 0; i < times; ++i) out.push_back(list.Advance(ids.data(), static_cast<uint32_t>(ids.size()), shuffle));
  return out;
}

TEST(SoundtrackPlaylist, OrderShuffleAndRebuilds) {
  uint32_t seed = 7;
  struct Case {
    std::vector<uint32_t> ids;
    bool shuffle;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {{}, false, {0, 0}},
      {{}, true, {0, 0}},
      {{11}, false, {11, 11, 11}},
      {{11}, true, {11, 11, 11}},
      {{11, 12}, false, {11, 12, 11, 12}},
      {{11, 12}, true, {11, 12, 11, 12}},  // two entries are never swapped
      {{1, 2, 3, 4, 5}, false, {1, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    SoundtrackPlaylist list;
    list.set_random(&Counting, &seed);
    EXPECT_EQ(Play(list, c.ids, c.shuffle, static_cast<int>(c.expected.size())), c.expected)
        << c.ids.size() << (c.shuffle ? " shuffled" : "");
  }

  // Five shuffled entries: a permutation of the list, every entry once per round.
  SoundtrackPlaylist list;
  list.set_random(&Counting, &seed);
  const std::vector<uint32_t> five = {1, 2, 3, 4, 5};
  for (int round = 0; round < 3; ++round) {
    std::vector<uint32_t> played = Play(list, five, true, 5);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, five) << round;
  }

  // A changed list rebuilds at once, also when only its length changed.
  SoundtrackPlaylist changing;
  const std::vector<uint32_t> three = {1, 2, 3};
  Play(changing, three, false, 2);
  const std::vector<uint32_t> two = {7, 8};
  EXPECT_EQ(Play(changing, two, false, 3), (std::vector<uint32_t>{7, 8, 7}));
  EXPECT_EQ(Play(changing, {}, false, 1), (std::vector<uint32_t>{0}));
  EXPECT_EQ(changing.count(), 0u);
}

}  // namespace
}  // namespace app::game::action
