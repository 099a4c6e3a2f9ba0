#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "actors/status/actor_collision_manager.h"
#include "characters/character_status.h"
#include "collision/collision_shape_3d.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/allocator.h"

namespace app::actor {
namespace {

// 500 characters walking in circles through each other for 120 frames, every tenth one
// swinging: the checker's parallel update, delivery, dispatch and commits together.
TEST(CharacterCrowdTest, FiveHundredActorsFor120Frames) {
  qor::async::TaskScheduler scheduler(4);
  ASSERT_TRUE(ActorCollisionManager::Create(qor::memory::GlobalAllocator()));
  ActorCollisionManager* manager = ActorCollisionManager::GetManager();
  constexpr uint32_t kCount = 500;
  struct Walker {
    std::unique_ptr<CharacterStatus> status;
    std::vector<ActorStatus::StatusShape*> shapes;
  };
  std::vector<Walker> crowd(kCount);
  auto place = [](uint32_t i, uint32_t frame, float out[3]) {
    const float angle = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
    out[0] = static_cast<float>(i % 25) * 1.5f + std::cos(angle);
    out[1] = 0.0f;
    out[2] = static_cast<float>(i / 25) * 1.5f + std::sin(angle);
  };
  for (uint32_t i = 0; i < kCount; ++i) {
    float at[3];
    place(i, 0, at);
    crowd[i].status = std::make_unique<CharacterStatus>(nullptr, 5);
    CharacterStatus& s = *crowd[i].status;
    s.owner_id = i + 1;
    s.hit_points = {1000000, 1000000, 0, 0, 0};
    crowd[i].shapes.push_back(s.AddDamageSphere(at, 0.5f));
    crowd[i].shapes.push_back(s.AddBodySphere(at, 0.6f));
    crowd[i].shapes.push_back(s.AddProximitySphere(at, 1.5f));
  }
  uint64_t landed = 0;
  for (uint32_t frame = 1; frame <= 120; ++frame) {
    for (uint32_t i = 0; i < kCount; ++i) {
      float at[3];
      place(i, frame, at);
      // Placed for the checker's update to refresh, which also refits the tree leaf.
      for (ActorStatus::StatusShape* shape : crowd[i].shapes) {
        static_cast<zk::CollisionShape3D*>(shape->shape)->SetPosition(at, false);
      }
      if (i % 10 == frame % 10) crowd[i].status->AddInstantAttackSphere(at, 1.0f, 1, 0, frame);
    }
    manager->UpdateDetection();
    manager->UpdateStatus();
    for (const Walker& w : crowd) landed += w.status->landed_count();
  }
  uint64_t lost = 0;
  for (const Walker& w : crowd) {
    lost += 1000000 - static_cast<uint64_t>(w.status->hit_points.current);
    landed += w.status->landed_dropped();  // hits past the list still land
  }
  EXPECT_GT(landed, 0u);
  EXPECT_EQ(lost, landed);  // each hit of damage 1 cost one hit point
  crowd.clear();
  ActorCollisionManager::Destroy();
}

}  // namespace
}  // namespace app::actor
