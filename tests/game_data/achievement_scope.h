#pragma once
// A platform client over a scratch folder with the achievement service on it, its
// statistics already arrived; all of it is shut down when the scope ends.
#include <cstdlib>

#include "host/client/testing.h"
#include "platform/achievement.h"
#include "platform/achievement_names.h"
#include "platform/platform_client.h"
#include "support/scratch_folder.h"

namespace game_data_test {

class AchievementServiceScope {
 public:
  AchievementServiceScope() {
    setenv("HOST_CLIENT_DIR", dir_.path().c_str(), 1);
    unsetenv("HOST_CLIENT");
    if (qor::system::CreatePlatformClient() == nullptr) return;
    service_ = qor::system::CreateAchievementService(&GetAchievementApiName);
    if (service_ != nullptr) qor::system::UpdatePlatformServices();  // statistics arrive
  }
  ~AchievementServiceScope() {
    if (service_ != nullptr) qor::system::DestroyAchievementService();
    qor::system::ShutdownPlatformClient();
    host::client::testing::Reset();
    unsetenv("HOST_CLIENT_DIR");
  }
  AchievementServiceScope(const AchievementServiceScope&) = delete;
  AchievementServiceScope& operator=(const AchievementServiceScope&) = delete;
  // The ready service, null when set-up failed.
  qor::system::Achievement* service() const { return service_ != nullptr && service_->ready() ? service_ : nullptr; }

 private:
  test_support::ScratchFolder dir_;
  qor::system::Achievement* service_ = nullptr;
};

}  // namespace game_data_test
