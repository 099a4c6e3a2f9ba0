// Cut command playback over outside data: the first byte picks a bare command stream
// (even) or a cut archive whose command stream, camera motions and actor motion sets are
// read (odd), and whether the cut scene has a talk (bit 1). The records are played over a
// few frames against a registered actor with an animation component, the cameras and a
// recording effect service, then the cut's handles are stopped. Every read stays inside
// the image; records naming unknown actors are skipped.
#include <memory>
#include <vector>

#include "actors/actor.h"
#include "entity/animation/entity_animation.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_system.h"
#include "story/cut/cut_commands.h"
#include "story/cut/cut_scene_player.h"

namespace {

namespace cut = app::game::action;
using app::system::EffectConfigure;
using app::system::EffectHandle;
using app::system::EffectPlayOptions;

// The key the seeds' actor records name.
constexpr uint32_t kActorKey = 0xA0C7000Au;

struct Recording : cut::CutEffectPort {
  EffectHandle Next(EffectConfigure configure) {
    EffectPlayOptions options;
    if (configure.context != nullptr) configure.function(configure.context, &options);
    return {++serial, serial & 0xFFu};
  }
  EffectHandle PlayEffect(bool, uint32_t, uint32_t, const float*, const qor::math::Quaternion&,
                          EffectConfigure configure) override {
    return Next(configure);
  }
  EffectHandle PlaySound2D(bool, uint32_t, uint32_t, EffectConfigure configure) override { return Next(configure); }
  EffectHandle PlaySoundEvent(bool, uint32_t, uint32_t, const float*, const qor::math::Quaternion&,
                              EffectConfigure configure) override {
    return Next(configure);
  }
  void SetSoundParameters(EffectHandle, float, int32_t, float, float) override {}
  void Stop(EffectHandle, float) override {}
  app::system::GameSoundController* sound_controller() override { return nullptr; }
  uint32_t serial = 0;
};

struct CameraWorld : cut::CutSceneWorld {
  core::CameraManager* cameras() override { return &manager; }
  core::CameraManager manager{4, 8, qor::memory::StaticAllocator()};
};

struct Stage {
  Stage() {
    core::EntitySystem::SetInstance(&entities);
    actor.AttachAnimation(3, false);
    world.manager.CreateFixedCamera(cut::kCutCameraFixed);
    world.manager.CreateMotionCamera(cut::kCutCameraMotion5);
  }
  core::EntitySystem entities{nullptr};
  app::actor::Actor actor{"cast", false};
  CameraWorld world;
  cut::CutScenePlayer player{1, &world};
  cut::CutSceneActorRegistry registry;
  Recording effects;
  cut::CutCommandPlayback playback{registry, &effects};
};

Stage& TheStage() {
  static Stage* stage = new Stage();  // kept for the whole run
  return *stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Stage& stage = TheStage();
  // Each input starts from a fresh registration of the actor.
  cut::CutSceneActorEntry entry;
  entry.key = kActorKey;
  entry.actor = &stage.actor;
  stage.registry.Clear();
  stage.registry.Put(entry);
  std::vector<uint8_t> image(data + 1, data + size);
  cut::CutSceneCutSequence sequence;
  sequence.sequence_id = sequence.cut_scene_id = 0x5C3E0001u;
  app::system::script::CutStream stream{image.data(), image.size()};
  if ((data[0] & 1) != 0) {
    if (!sequence.archive.Attach(image.data(), image.size())) return 0;
    stream = cut::OpenCutCommandStream(sequence.archive, &sequence.commands, nullptr);
  }
  const bool has_talk = (data[0] & 2) != 0;
  uint64_t cursor = app::system::script::kCutStreamPrefix;
  for (float ratio : {0.0f, 0.25f, 0.5f, 1.0f, 2.0f})
    cursor = stage.playback.PlayCut(stage.player, sequence, stream, cursor, ratio, has_talk);
  stage.playback.StopCutHandles(sequence);
  // The cut's motion set and camera motion may point into this input: drop them.
  cut::DestroyCutSceneMotionSet(static_cast<core::EntityAnimation*>(stage.actor.animation));
  static_cast<core::EntityAnimation*>(stage.actor.animation)->SelectAnimationSet(0);
  stage.world.manager.StopCameraMotion(cut::kCutCameraMotion5);
  sequence.commands.Release();
  sequence.archive.Release();
  return 0;
}
