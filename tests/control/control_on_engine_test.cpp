// The player step and "CameraSystem" on the engine's tick phases: a recorded pad trace
// turns the camera, locks on to an enemy and re-centres, as the running game does it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/camera/game_camera.h"
#include "control/camera/game_camera_manager.h"
#include "control/manager/player_control.h"
#include "engine/fake_engine.h"
#include "hero_fixture.h"
#include "engine/objects/engine_layer.h"
#include "engine/tick/tick_manager.h"
#include "host/os/testing.h"
#include "platform/input_device.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "scene/nodes/transform_node.h"

namespace {

using app::game::action::LockOnCandidate;
using app::game::action::PlayerControl;
using app::game::action::PlayerTargetList;
using qor::math::Vector3;

qor::system::PadRawState g_frame;
void ReadTrace(qor::system::InputDevice*, qor::system::PadRawState* raw) { *raw = g_frame; }

// Phase 2: the devices latch this frame's trace record, then the player step runs.
class PlayerStep : public zk::TickProxy {
 public:
  PlayerStep(qor::system::InputDevice* pad, PlayerControl* control, const PlayerTargetList* targets)
      : zk::TickProxy("PlayerStep", 2), pad_(pad), control_(control), targets_(targets) {}
  void Tick(const zk::TickArgument& argument) override {
    pad_->Poll();
    pad_->Latch();
    control_->Update(true, *targets_, argument.time_step);
  }

 private:
  qor::system::InputDevice* pad_;
  PlayerControl* control_;
  const PlayerTargetList* targets_;
};

struct TraceRecord {
  int first, last;  // frames
  uint32_t buttons;
  float right_x;
  float left_y;
};

class ControlOnEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.set_frame_pacing_off(true);
    engine_.InitTasks();
    zk::CreateEngineLayer();
    pad_.SetCustomReader(&ReadTrace);
    control_.SetDevices(&pad_, nullptr, nullptr);
    control_.SetCharacter(&hero_);
    control_.SetCamera(camera_);
    manager_ = std::make_unique<app::system::GameCameraManager>(nullptr, zk::TickManager::Get(), nullptr);
    manager_->AddCamera(0, camera_, true);
    manager_->SetViewCamera(0, 0, 0.0f, 0);
    app::system::GameCameraSetup setup{param_.view(), nullptr};
    camera_->Setup(&setup);
    camera_->set_target_node(&node_);
    step_ = new PlayerStep(&pad_, &control_, &targets_);
    zk::TickManager::Get()->AddTicker(step_);
  }
  void TearDown() override {
    step_->Detach();
    delete step_;
    manager_.reset();
    zk::DestroyEngineLayer();
    engine_.ShutdownTasks();
  }
  void Run(const std::vector<TraceRecord>& trace, int frames) {
    for (int f = 0; f < frames; ++f, ++frame_) {
      g_frame = {};
      for (const TraceRecord& r : trace) {
        if (frame_ < r.first || frame_ > r.last) continue;
        g_frame.buttons = r.buttons, g_frame.right_x = r.right_x, g_frame.left_y = r.left_y;
      }
      host::os::testing::AdvanceClockMs(16);
      engine_.UpdateFrame(1.0f / 60.0f);
      words_.push_back({fixture_.sa().input_bits, fixture_.aa().state_word, camera_->camera_flags});
    }
  }
  Vector3 Forward() const {
    Vector3 f{0.0f, 0.0f, -1.0f};
    qor::math::RotateByQuaternion(f, camera_->pose_rotation);
    return f;
  }

  struct CameraParam {
    float fields[26] = {};
    uint8_t bytes[4] = {};
    CameraParam() {
      fields[1] = 6.0f;
      fields[3] = 1.5f;
      fields[5] = -0.7f, fields[6] = 0.7f;
      fields[7] = fields[8] = 2.0f;
      fields[9] = 0.05f;
      fields[10] = fields[11] = 1.0f;
      for (int i = 12; i < 22; ++i) fields[i] = 1.0f;
      fields[22] = 2.0f;
    }
    app::system::ParamView view() const { return app::system::ParamView(this, sizeof(*this)); }
  };
  struct Words {
    uint32_t standard, attack_state;
    uint8_t camera_flags;
  };

  host::os::testing::ScopedManualClock clock_{1};
  zk::testing::TestScheme scheme_;
  zk::testing::TestEngine engine_{&scheme_};
  qor::system::InputDevice pad_{0};
  PlayerControl control_;
  control_test::HeroFixture fixture_;
  app::game::action::PlayerHero& hero_ = fixture_.hero;
  CameraParam param_;
  qor::node::TransformNode node_;
  app::system::GameCamera* camera_ = core::Camera::New<app::system::GameCamera>(nullptr);
  std::unique_ptr<app::system::GameCameraManager> manager_;
  LockOnCandidate enemy_;
  PlayerTargetList targets_{&enemy_, 1};
  PlayerStep* step_ = nullptr;
  int frame_ = 0;
  std::vector<Words> words_;
};

TEST_F(ControlOnEngineTest, ARecordedTraceTurnsLocksOnAndRecentres) {
  host::os::testing::AdvanceClockMs(10000);
  enemy_.actor_id = 9;
  enemy_.position[0] = 20.0f, enemy_.position[2] = 0.0f;  // off to the hero's right
  enemy_.is_enemy = true;
  enemy_.detected_or_engaged = true;
  enemy_.body_height = 2.0f;
  const std::vector<TraceRecord> trace = {
      {0, 29, 0, -1.0f, 0.0f},      // right stick: turn the camera
      {40, 41, 0x800, 0.0f, 0.0f},  // lock-on switch toward the second direction
      {45, 46, 0x1, 0.0f, 1.0f},    // action button A with the stick pushed
      {70, 90, 0x8000, 0.0f, 0.0f}, // lock-on held past the long hold: release, then re-centre
  };
  Run(trace, 30);
  const float turned = std::atan2(Forward().x, -Forward().z);
  EXPECT_GT(std::fabs(turned), 0.2f) << "the stick turned the camera";
  EXPECT_TRUE(words_[10].camera_flags == 0) << "the camera consumes its input every frame";

  Run(trace, 30);  // frames 30-59
  EXPECT_EQ(control_.lock_on_target(), 9u);
  Vector3 to = Vector3{20.0f, 1.0f, 0.0f} - camera_->pose_position;
  qor::math::NormalizeVector3(to);
  EXPECT_GT(qor::math::Dot(Forward(), to), 0.95f) << "re-centred on the enemy";
  EXPECT_EQ(words_[45].standard & 0x3u, 0x3u) << "A pressed and held";
  EXPECT_EQ(words_[45].attack_state & (0x1Fu << 15), (0x1u | 0x10u) << 15) << "A's attack-state group";
  EXPECT_NEAR(fixture_.sa().move_amount, 0.0f, 1e-6f);

  Run(trace, 60);  // frames 60-119
  EXPECT_EQ(control_.lock_on_target(), 0u) << "the long hold released the lock-on";
  EXPECT_EQ(camera_->look_point.x, app::system::GameCamera::kNoPoint);
  // The release re-centred behind the hero: the camera looks along the hero's +Z.
  EXPECT_GT(Forward().z, 0.95f);
  EXPECT_EQ(words_.size(), 120u);
}

}  // namespace
