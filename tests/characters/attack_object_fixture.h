#pragma once
// The engine over a scratch disc holding only "param/attack_object.estm" (a machine that
// releases its object once it is half a second old, unless the test writes other bytes),
// an entity system, and owners that request attacks the way behaviours do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/attack/attack_object_container.h"
#include "characters/playable_character.h"
#include "entity/core/entity_system.h"
#include "formats/estm_manifest.h"
#include "game_data/engine_over_disc.h"
#include "mkdisc/disc_builder.h"
#include "support/scratch_folder.h"

namespace app::actor::testing {

inline constexpr const char* kShortLivedMachine =
    "argument attack_object\n"
    "state 1 initial\n"
    "state 2\n"
    "next 1 2 attack_object AgeOver f32 0.5\n"
    "enter 2 attack_object Release\n";

// An owner that answers the player's type name.
class PlayerLikeOwner : public Actor {
 public:
  PlayerLikeOwner() : Actor("PlayerLikeOwner", false) {}
  bool HasTypeName(uint32_t hash) const override {
    return hash == PlayableCharacter::kTypeHash || Actor::HasTypeName(hash);
  }
};

class AttackObjectTest : public ::testing::Test {
 protected:
  static constexpr float kStep = 1.0f / 60.0f;

  void SetUp() override { MakeDisc(MachineBytes(kShortLivedMachine)); }
  void TearDown() override {
    UnloadAttackObjectStateMachine();
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    engine_.reset();
  }

  static std::vector<uint8_t> MachineBytes(const char* text) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(formats::CompileEstmManifest(text, &bytes, &error)) << error;
    return bytes;
  }
  // Replaces the disc (and the engine over it); empty bytes: no machine file at all.
  void MakeDisc(const std::vector<uint8_t>& machine) {
    UnloadAttackObjectStateMachine();
    core::EntitySystem::SetInstance(nullptr);
    system_.reset();
    engine_.reset();
    disc_ = std::make_unique<test_support::ScratchFolder>();
    std::vector<mkdisc::DiscFile> files;
    mkdisc::DiscFile placeholder;
    placeholder.path = "param/placeholder.txt";
    placeholder.bytes = {'x'};
    files.push_back(placeholder);
    if (!machine.empty()) {
      mkdisc::DiscFile file;
      file.place = mkdisc::DiscFile::Place::kPacked;
      file.path = "param/attack_object.estm";
      file.bytes = machine;
      files.push_back(file);
    }
    std::string error;
    ASSERT_TRUE(mkdisc::WriteDisc(files, disc_->path(), &error)) << error;
    engine_ = std::make_unique<game_data_test::EngineOverDisc>(disc_->path());
    system_ = std::make_unique<core::EntitySystem>(nullptr);
    system_->ReserveEntities(2048);
    core::EntitySystem::SetInstance(system_.get());
  }
  void LoadMachine() {
    LoadAttackObjectStateMachine();
    ASSERT_TRUE(engine_->FrameUntil([] { return !PollAttackObjectStateMachine(); }));
  }
  AttackObjectContainer& container() { return *GetAttackObjectContainer(); }
  void Tick(float step = kStep) { container().Step(step); }

  AttackHandle Request(Actor& owner, uint32_t attack_id = 7, uint32_t group = 0x20) {
    const float origin[3] = {1.0f, 2.0f, 3.0f};
    const float angles[3] = {0.0f, 0.5f, 0.0f};
    const float vector[3] = {0.0f, 0.0f, 1.0f};
    AttackHandle handle;
    owner.RequestAttack(handle, attack_id, origin, angles, vector, 0, group);
    return handle;
  }

  std::unique_ptr<test_support::ScratchFolder> disc_;
  std::unique_ptr<game_data_test::EngineOverDisc> engine_;
  std::unique_ptr<core::EntitySystem> system_;
};

}  // namespace app::actor::testing
