#include "platform/platform_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/client/client.h"
#include "host/client/testing.h"
#include "platform/achievement.h"
#include "platform/achievement_names.h"
#include "platform/save_file_worker.h"
#include "platform/save_folder.h"
#include "window_fixture.h"

namespace qor::system {
namespace {

class PlatformClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_FALSE(dir_.empty());
    setenv("HOST_CLIENT_DIR", dir_.c_str(), 1);
    unsetenv("HOST_CLIENT");
    host::client::testing::SetConfig("user_id", "77");
  }
  void TearDown() override {
    DestroyAchievementService();
    ShutdownPlatformClient();
    host::client::testing::Reset();
  }

  static std::string Name(uint32_t id) {
    char name[32] = {};
    GetAchievementApiName(id, name, sizeof(name));
    return name;
  }

  test_support::ScratchFolder folder_;
  std::string dir_;
};

TEST_F(PlatformClientTest, StartsWithItsControllerInterfaceAndAnswersTheAccount) {
  bool* flag = CreatePlatformClient();
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(*flag);
  EXPECT_TRUE(IsPlatformClientRunning());
  EXPECT_EQ(GetPlatformAccountId(), 77u);
  EXPECT_STREQ(GetPlatformGameLanguage(), "english");
}

TEST_F(PlatformClientTest, TheSaveFolderIsNamedAfterTheAccount) {
  CreatePlatformClient();
  SaveFileWorker worker(false, 0, nullptr);
  ASSERT_TRUE(BuildSaveFolderPath(&worker, (dir_ + "/{Steam3AccountID}/").c_str()));
  EXPECT_EQ(std::string(worker.GetFolder()), dir_ + "/77/");
  ShutdownPlatformClient();
  ASSERT_TRUE(BuildSaveFolderPath(&worker, (dir_ + "/{Steam3AccountID}/").c_str()));
  EXPECT_EQ(std::string(worker.GetFolder()), dir_ + "/0/") << "no client, no account";
}

TEST_F(PlatformClientTest, WithoutThePlatformTheGameRunsOn) {
  setenv("HOST_CLIENT", "off", 1);
  bool* flag = CreatePlatformClient();
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(*flag);
  EXPECT_EQ(GetPlatformAccountId(), 0u);
  Achievement* service = CreateAchievementService(&GetAchievementApiName);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(*service->Unlock(4), 100u);
  UpdatePlatformServices();
  EXPECT_FALSE(service->ready());
  EXPECT_TRUE(host::client::testing::StoredAchievements().empty());
}

TEST_F(PlatformClientTest, ControllerInterfaceWithoutItsControllersStillStarts) {
  host::client::testing::SetConfig("controller_init", "0");
  EXPECT_FALSE(*CreatePlatformClient());
  EXPECT_TRUE(host::client::IsRunning()) << "the client itself runs";
  EXPECT_TRUE(ShutdownPlatformClient());
  EXPECT_FALSE(host::client::IsRunning());
}

TEST_F(PlatformClientTest, FailedControllerShutdownStillTearsDown) {
  CreatePlatformClient();
  host::client::testing::FailControllerShutdown(true);
  EXPECT_FALSE(ShutdownPlatformClient()) << "the failure is reported, not swallowed";
  EXPECT_FALSE(IsPlatformClientRunning());
  EXPECT_FALSE(host::client::IsRunning());
  EXPECT_NE(CreatePlatformClient(), nullptr) << "the flag was freed and can be made again";
}

TEST_F(PlatformClientTest, AnUnlockTwiceReachesThePlatformOnce) {
  CreatePlatformClient();
  Achievement* service = CreateAchievementService(&GetAchievementApiName);
  UpdatePlatformServices();  // statistics arrive
  ASSERT_TRUE(service->ready());
  service->Unlock(7);
  EXPECT_TRUE(service->dirty());
  UpdatePlatformServices();
  EXPECT_FALSE(service->dirty());
  EXPECT_EQ(host::client::testing::StoredAchievements(), std::vector<std::string>{Name(7)});
  service->Unlock(7);
  EXPECT_FALSE(service->dirty()) << "already at 100: the platform is not asked again";
}

TEST_F(PlatformClientTest, UnlocksBeforeTheStatisticsAreSentWhenTheyArrive) {
  CreatePlatformClient();
  Achievement* service = CreateAchievementService(&GetAchievementApiName);
  service->Unlock(2);
  service->Unlock(43);
  EXPECT_FALSE(service->ready());
  EXPECT_FALSE(service->dirty());
  EXPECT_EQ(service->Progress(2), 100u);
  UpdatePlatformServices();  // stores nothing yet, then delivers the statistics
  EXPECT_TRUE(service->ready());
  EXPECT_TRUE(service->dirty());
  UpdatePlatformServices();
  std::vector<std::string> stored = host::client::testing::StoredAchievements();
  std::sort(stored.begin(), stored.end());
  std::vector<std::string> expected{Name(2), Name(43)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
}

TEST_F(PlatformClientTest, StatisticsOfAnotherGameOrAFailureAreIgnored) {
  CreatePlatformClient();
  host::client::testing::SetConfig("logged_on", "0");  // no request of its own
  Achievement* service = CreateAchievementService(&GetAchievementApiName);
  host::client::testing::QueueStatsReceived(kApplicationPlatformId + 1, host::client::kResultOk);
  host::client::testing::QueueStatsReceived(kApplicationPlatformId, host::client::kResultFail);
  RunPlatformCallbacks();
  EXPECT_FALSE(service->ready());
  host::client::testing::SetConfig("achievement_count", "0");
  host::client::testing::QueueStatsReceived(kApplicationPlatformId, host::client::kResultOk);
  RunPlatformCallbacks();
  EXPECT_FALSE(service->ready()) << "a platform with no achievements";
  host::client::testing::SetConfig("achievement_count", "43");
  host::client::testing::QueueStatsReceived(kApplicationPlatformId, host::client::kResultOk);
  RunPlatformCallbacks();
  EXPECT_TRUE(service->ready());
}

TEST_F(PlatformClientTest, AchievementsSurviveARestart) {
  CreatePlatformClient();
  Achievement* service = CreateAchievementService(&GetAchievementApiName);
  UpdatePlatformServices();
  service->Unlock(11);
  UpdatePlatformServices();
  DestroyAchievementService();
  ShutdownPlatformClient();

  CreatePlatformClient();
  service = CreateAchievementService(&GetAchievementApiName);
  EXPECT_EQ(service->Progress(11), 0u) << "progress lives in the session";
  UpdatePlatformServices();
  service->Unlock(11);
  EXPECT_FALSE(service->dirty()) << "the platform already has it";
  bool achieved = false;
  ASSERT_TRUE(host::client::GetAchievement(Name(11).c_str(), &achieved));
  EXPECT_TRUE(achieved);
}

TEST(AchievementTable, GrowsByItsLoadRuleAndFindsEveryId) {
  Achievement service(&GetAchievementApiName, nullptr);
  EXPECT_EQ(service.slot_count(), 0u);
  for (uint32_t id = 1; id <= 300; ++id) {
    service.Unlock(id * 7919u);
    // Before the n-th insertion the table holds at least n + n/2 + 1 slots.
    const uint32_t need = id + id / 2 + 1;
    EXPECT_GE(service.slot_count(), need);
    EXPECT_LT(service.slot_count(), 2 * need);
    EXPECT_EQ(service.slot_count() & (service.slot_count() - 1), 0u);
  }
  for (uint32_t id = 1; id <= 300; ++id) EXPECT_EQ(service.Progress(id * 7919u), 100u) << id;
  EXPECT_EQ(service.Progress(5), 0u);
  EXPECT_GE(service.longest_probe(), 1u);
}

// Forwards to the heap until its budget of allocations is spent.
class BudgetAllocator final : public memory::AllocatorBase {
 public:
  explicit BudgetAllocator(int budget) : budget_(budget) {}
  void* Allocate(uint64_t size, uint32_t) override {
    if (budget_-- <= 0) return nullptr;
    ++live_;
    return std::malloc(size);
  }
  void* Reallocate(void*, uint64_t, uint32_t) override { return nullptr; }
  void Free(void* p) override {
    --live_;
    std::free(p);
  }
  bool IsThreadSafe() const override { return false; }
  const char* GetName() const override { return "budget"; }
  void SetName(const char*) override {}
  int live() const { return live_; }

 private:
  int budget_;
  int live_ = 0;
};

TEST(AchievementTable, ATableThatCannotGrowRefusesNewIdsAndKeepsTheOld) {
  BudgetAllocator budget(3);  // the service object and two tables
  Achievement* service = CreateAchievementService(&GetAchievementApiName, &budget);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(service->Unlock(1), nullptr);  // 2 slots
  ASSERT_NE(service->Unlock(2), nullptr);  // 4 slots
  EXPECT_EQ(service->Unlock(3), nullptr) << "no memory for 8 slots";
  EXPECT_EQ(service->Progress(1), 100u);
  EXPECT_EQ(service->Progress(2), 100u);
  EXPECT_EQ(service->Progress(3), 0u);
  DestroyAchievementService();
  EXPECT_EQ(budget.live(), 0) << "table and service went back to their allocator";
  BudgetAllocator none(0);
  EXPECT_EQ(CreateAchievementService(&GetAchievementApiName, &none), nullptr);
  EXPECT_EQ(CreatePlatformClient(&none), nullptr);
}

TEST(AchievementNames, FortyThreeNamesAndNothingElse) {
  char name[32];
  for (uint32_t id : {0u, 44u, 0xFFFFFFFFu}) {
    std::memset(name, '#', sizeof(name));
    GetAchievementApiName(id, name, sizeof(name));
    EXPECT_EQ(name[0], '#') << id;
  }
  std::vector<std::string> seen;
  for (uint32_t id = 1; id <= 43; ++id) {
    GetAchievementApiName(id, name, sizeof(name));
    ASSERT_GT(std::strlen(name), 0u);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << "names are distinct";
    seen.push_back(name);
  }
  char small[5];
  GetAchievementApiName(1, small, sizeof(small));
  EXPECT_EQ(std::string(small), seen[0].substr(0, 4));
}

}  // namespace
}  // namespace qor::system
