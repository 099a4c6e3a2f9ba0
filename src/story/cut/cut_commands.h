#pragma once
// Cut command playback: runs the records of a playing cut's command streams whose time the
// cut has passed (camera motions and blends, effects, sounds, music, the reflection pass,
// actor motions) and keeps the handles of the effects and sounds they start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "effects_sound/service/effect_service.h"
#include "script/event/cut_stream.h"
#include "story/cut/cut_actor_registry.h"

namespace core {
class EntityAnimation;
}
namespace app::system {
class GameSoundController;
}

namespace app::game::action {

class CutScenePlayer;
struct CutSceneCutSequence;

// The owner id of every instance a cut starts is its sequence id; the update-rate source
// is the cut scenes' own.
inline constexpr uint64_t kCutSceneUpdateRateSource = 0x40000000u;
// The player pool of a one-shot sound.
inline constexpr uint32_t kCutOneShotSoundPool = 2;
// Actor keys that mean the cut-scene root node: 0 and the hash of "none".
inline constexpr uint32_t kCutRootActorKey = 0x7F9000CFu;

struct CutSceneHandleEntry {
  uint32_t key = 0;
  app::system::EffectHandle handle;
  uint8_t stop_at_cut_end = 0;
};

// Handles sorted by key; a new entry goes behind every entry of its key. Entries are
// appended and put in order (a stable sort keeps the arrival order within a key) when the
// list is next read, so that a cut's many plays cost no insertion in the middle.
class CutSceneHandleList {
 public:
  CutSceneHandleList() { entries_.reserve(32); }
  void Add(uint32_t key, app::system::EffectHandle handle, bool stop_at_cut_end);
  // The first entry whose key is not below `key`, and the first whose key is above it.
  size_t FindFirstHandle(uint32_t key);
  size_t FindHandleEnd(uint32_t key);
  void EraseHandles(uint32_t key);
  void Clear() {
    entries_.clear();
    sorted_ = true;
  }
  const std::vector<CutSceneHandleEntry>& entries();
  // The entries in the order they came, for walks that need no order.
  const std::vector<CutSceneHandleEntry>& unordered() const { return entries_; }

 private:
  std::vector<CutSceneHandleEntry> entries_;
  bool sorted_ = true;
};

// What the commands start and stop through the effect service, and the sound controller
// of the music records. The default is the engine's: the effect service and sound
// controller of the script engine link (nothing plays while either is missing).
class CutEffectPort {
 public:
  virtual ~CutEffectPort() = default;
  // PlayEffectEx when `ex`, else PlayEffect.
  virtual app::system::EffectHandle PlayEffect(bool ex, uint32_t group, uint32_t id, const float position[3],
                                               const qor::math::Quaternion& rotation,
                                               app::system::EffectConfigure configure);
  // PlaySound2DEx when `ex`, else PlaySound2D.
  virtual app::system::EffectHandle PlaySound2D(bool ex, uint32_t group, uint32_t id,
                                                app::system::EffectConfigure configure);
  // PlaySoundEventEx when `ex`, else PlaySoundEvent.
  virtual app::system::EffectHandle PlaySoundEvent(bool ex, uint32_t group, uint32_t id, const float position[3],
                                                   const qor::math::Quaternion& rotation,
                                                   app::system::EffectConfigure configure);
  // When the instance has a sound player: its volume at once, its base pitch (cents) and
  // its control values 0 and 1 (each clamped to 0-1); each setter reaches the kit player.
  virtual void SetSoundParameters(app::system::EffectHandle handle, float volume, int32_t pitch, float control0,
                                  float control1);
  virtual void Stop(app::system::EffectHandle handle, float fade);
  virtual app::system::GameSoundController* sound_controller();
};

// Motion set 2 of `animation`, the set cut scenes build, is destroyed when the component
// has more than two sets (a current set 2 leaves set 0 current).
void DestroyCutSceneMotionSet(core::EntityAnimation* animation);

class CutCommandPlayback {
 public:
  // `effects` null: the engine's effect service and sound controller.
  explicit CutCommandPlayback(CutSceneActorRegistry& actors, CutEffectPort* effects = nullptr)
      : actors_(actors), effects_(effects != nullptr ? effects : &default_effects_) {}

  // Runs the records of `stream` from `offset` while their time is below `ratio`, in order;
  // the offset of the first record that did not run. `has_talk` silences the music records
  // and keeps the held sounds through their stop records. Called under the player's lock.
  uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutStream& stream,
                   uint64_t offset, float ratio, bool has_talk);
  // Stops the effects and sounds marked to stop at a cut's end and empties both lists.
  void StopCutHandles(CutSceneCutSequence& cut);

  CutSceneHandleList& effect_handles() { return effect_handles_; }
  CutSceneHandleList& sound_handles() { return sound_handles_; }

 private:
  struct Placement;
  bool Resolve(uint32_t actor_key, uint32_t attach_point, CutScenePlayer& player, Placement* out);
  void RunRecord(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutRecord& record,
                 bool has_talk);
  void CameraMotion(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutRecord& record);
  void CameraPoint(CutScenePlayer& player, const app::system::script::CutRecord& record, bool target, bool back);
  void Effect(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutRecord& record);
  void Sound(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutRecord& record,
             bool held, bool at_node);
  void Music(const app::system::script::CutRecord& record);
  void ActorMotion(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutRecord& record);
  void CurrentMotion(const app::system::script::CutRecord& record);

  CutSceneActorRegistry& actors_;
  CutEffectPort default_effects_;
  CutEffectPort* effects_;
  CutSceneHandleList effect_handles_;
  CutSceneHandleList sound_handles_;
};

}  // namespace app::game::action
