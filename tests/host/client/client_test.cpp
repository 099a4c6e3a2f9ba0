#include "host/client/client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/client/testing.h"
#include "support/scratch_folder.h"

namespace host::client {
namespace {

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    setenv("HOST_CLIENT_DIR", dir_.c_str(), 1);
    unsetenv("HOST_CLIENT");
    seen_.clear();
  }
  void TearDown() override {
    testing::Reset();
    unsetenv("HOST_CLIENT_DIR");
  }
  void Write(const std::string& file, const std::string& text) { std::ofstream(dir_ + "/" + file) << text; }

  static void Record(void* self, int id, const void* payload) {
    auto* t = static_cast<ClientTest*>(self);
    std::string what = std::to_string(id);
    if (id == kCallbackAchievementStored) what += std::string(":") + static_cast<const AchievementStored*>(payload)->name;
    t->seen_.push_back(what);
  }
  void Listen() {
    for (int id : {kCallbackStatsReceived, kCallbackStatsStored, kCallbackAchievementStored})
      RegisterCallback(id, &Record, this);
  }

  test_support::ScratchFolder scratch_;
  std::string dir_;
  std::vector<std::string> seen_;
};

TEST_F(ClientTest, SwitchedOffMeansNoPlatform) {
  setenv("HOST_CLIENT", "off", 1);
  EXPECT_FALSE(Init(7));
  EXPECT_FALSE(IsRunning());
  EXPECT_EQ(UserId(), 0u);
  EXPECT_FALSE(RequestCurrentStats());
  EXPECT_FALSE(SetAchievement("A"));
  EXPECT_FALSE(ControllerInit());
  EXPECT_STREQ(GameLanguage(), "english");
}

TEST_F(ClientTest, SettingsComeFromTheFolder) {
  Write("client.ini", "user_id = 0x1234\nlanguage=japanese\nbroadcasting=1\n# comment\napp_id=99\n");
  Write("addons.ini", "2001,1,First add-on\nbad line\n2002,0,Second\n");
  ASSERT_TRUE(Init(7));
  EXPECT_EQ(UserId() & 0xFFFFFFFFu, 0x1234u);
  const char* japanese = GameLanguage();
  EXPECT_STREQ(japanese, "japanese");
  // An answer handed out earlier is not overwritten by a later, different one.
  Shutdown();
  testing::SetConfig("language", "german");
  ASSERT_TRUE(Init(7));
  EXPECT_STREQ(GameLanguage(), "german");
  EXPECT_STREQ(japanese, "japanese");
  EXPECT_TRUE(IsBroadcasting());
  EXPECT_EQ(AppId(), 99u) << "the file wins over the built-in id";
  ASSERT_EQ(AddonCount(), 2);
  uint32_t id = 0;
  bool available = false;
  char name[6];
  ASSERT_TRUE(AddonAt(0, &id, &available, name, sizeof(name)));
  EXPECT_EQ(id, 2001u);
  EXPECT_TRUE(available);
  EXPECT_STREQ(name, "First") << "cut to the capacity";
  EXPECT_FALSE(AddonAt(2, &id, &available, name, sizeof(name)));
}

TEST_F(ClientTest, CallbacksArriveOnlyInsideRunCallbacks) {
  ASSERT_TRUE(Init(7));
  Listen();
  ASSERT_TRUE(RequestCurrentStats());
  EXPECT_TRUE(seen_.empty());
  ASSERT_TRUE(SetAchievement("ACH_ONE"));
  ASSERT_TRUE(StoreStats());
  RunCallbacks();
  EXPECT_EQ(seen_, (std::vector<std::string>{"1101", "1102", "1103:ACH_ONE"}));
  seen_.clear();
  UnregisterCallback(kCallbackStatsStored, &Record, this);
  ASSERT_TRUE(StoreStats());  // nothing new: no 1103
  RunCallbacks();
  EXPECT_TRUE(seen_.empty());
}

TEST_F(ClientTest, AchievementsAreStoredAtomicallyAndSurviveARestart) {
  Write("client.ini", "achievements=ACH_ONE, ACH_TWO\n");
  ASSERT_TRUE(Init(7));
  EXPECT_EQ(AchievementCount(), 2u);
  bool achieved = true;
  EXPECT_FALSE(GetAchievement("ACH_OTHER", &achieved)) << "unknown to the platform";
  ASSERT_TRUE(GetAchievement("ACH_TWO", &achieved));
  EXPECT_FALSE(achieved);
  ASSERT_TRUE(SetAchievement("ACH_TWO"));
  ASSERT_TRUE(GetAchievement("ACH_TWO", &achieved));
  EXPECT_TRUE(achieved) << "set counts before the store";
  EXPECT_TRUE(testing::StoredAchievements().empty());
  ASSERT_TRUE(StoreStats());
  EXPECT_EQ(testing::StoredAchievements(), std::vector<std::string>{"ACH_TWO"});
  EXPECT_EQ(access((dir_ + "/achievements.ini.tmp." + std::to_string(getpid())).c_str(), F_OK), -1);

  Shutdown();
  ASSERT_TRUE(Init(7));
  ASSERT_TRUE(GetAchievement("ACH_TWO", &achieved));
  EXPECT_TRUE(achieved);
}

TEST_F(ClientTest, AFailedStoreKeepsTheUnlocksAndReportsFailure) {
  ASSERT_TRUE(Init(7));
  Listen();
  ASSERT_TRUE(SetAchievement("ACH_ONE"));
  setenv("HOST_CLIENT_DIR", "/proc/no-such-folder", 1);
  EXPECT_FALSE(StoreStats());
  setenv("HOST_CLIENT_DIR", dir_.c_str(), 1);
  ASSERT_TRUE(StoreStats());
  RunCallbacks();
  EXPECT_EQ(seen_, (std::vector<std::string>{"1102", "1102", "1103:ACH_ONE"}));
  EXPECT_EQ(testing::StoredAchievements(), std::vector<std::string>{"ACH_ONE"});
}

TEST_F(ClientTest, ControllerInterface) {
  testing::SetControllers(2);
  ASSERT_TRUE(Init(7));
  EXPECT_EQ(ConnectedControllers(nullptr, 0), 0) << "not started";
  ASSERT_TRUE(ControllerInit());
  uint64_t handles[1] = {};
  EXPECT_EQ(ConnectedControllers(handles, 1), 2);
  EXPECT_NE(handles[0], 0u);
  testing::FailControllerShutdown(true);
  EXPECT_FALSE(ControllerShutdown());
  EXPECT_FALSE(ControllerRunning());
}

}  // namespace
}  // namespace host::client
