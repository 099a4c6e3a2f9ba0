#pragma once
// The one door through which the game plays effects and their sounds. Callers name an
// effect or a sound event by (group id, id), get an EffectHandle, and later stop, pause,
// resume, hide, move or re-time what they started, by handle or in bulk by group mask,
// owner or tag. Effect files and sound bank references are registered by (group, set
// name) with reference counts; group 0 is the common group every look-up falls back to.
// The application runs Update after tick phase 2 and PrepareRender after tick phase 6.
//
// Everything runs under the service's recursive lock; the effect manager and the sound
// layer have no lock of their own and are reached only from inside it.
#include <cstdint>

#include "effects_sound/service/sound_bank_reference.h"
#include "effects_sound/effects/effect_file.h"
#include "effects_sound/sound/sound_layer.h"
#include "engine/assets/asset_base.h"
#include "engine/objects/engine_class.h"
#include "engine/util/hash_table.h"
#include "engine/util/instance_container.h"
#include "runtime/async/critical_section.h"
#include "runtime/math/math_types.h"
#include "runtime/util/hash_table.h"
#include "runtime/util/thread_random.h"

namespace qor::gfxt {
class CameraView;
class SceneGraph;
}  // namespace qor::gfxt
namespace qor::node {
class TransformNode;
}
namespace core {
class CameraManager;
class Entity;
}

namespace app::system {

class EffectInstance;
class EffectManager;
struct EffectPlayKind;  // what tells the ten plays apart
class ScreenEffectServices;

// (serial, index); the null handle is (0, 0xFFFFFFFF) and serials are never 0.
using EffectHandle = zk::InstanceHandle;

enum EffectInstanceFlag : uint8_t {
  kEffectScreen = 1,         // a 2-D effect positioned in user-interface units
  kEffectKeep = 2,           // endless: its sound stops when the effect is gone
  kEffectNew = 4,            // created since the last PrepareRender
  kEffectStopRequested = 8,
  kEffectStopped = 16,       // the stop has been carried out
  kEffectStopSoundNow = 32,
};

namespace Effect {

// One record per play.
struct Instance {
  qor::async::CriticalSection* lock = nullptr;  // the service lock a held reference keeps
  uint32_t serial = 0;
  uint32_t index = 0xFFFFFFFFu;
  uint32_t effect = 0;                 // effect manager handle, 0 = none or ended
  uint64_t effect_file_key = 0;        // effect file entry this record holds, 0 = none
  SoundPlayerId sound = kNoSoundPlayer;
  uint64_t sound_bank_key = 0;         // sound bank entry held by a sound-only play
  uint64_t group_mask = 0;
  uint32_t owner_id = 0;
  uint32_t tag = 0;
  float stop_fade = 0.0f;              // seconds
  qor::node::TransformNode* attach_node = nullptr;
  uint32_t attach_actor_id = 0;        // the node is followed while this actor lives
  qor::math::Matrix34 local{};
  qor::math::Matrix34 world{};
  uint8_t flags = 0;                   // EffectInstanceFlag bits

  EffectHandle handle() const { return {serial, index}; }
};

}  // namespace Effect

// Filled with defaults by every play and handed to the caller's configuration callback.
struct EffectPlayOptions {
  float scale[3] = {1.0f, 1.0f, 1.0f};
  uint32_t render_option = 0;
  uint32_t player_pool = 0xFFFFFFFFu;  // replaces the sound event's pool unless 0xFFFFFFFF
  const char* selector_name = nullptr;
  const char* label_name = nullptr;
  float start_time = 0.0f;  // seconds into the cue (PlaySound2DFade only)
  uint64_t group_mask = 0;
  uint32_t owner_id = 0;
  uint32_t tag = 0;
  float speed = 1.0f;
  qor::node::TransformNode* attach_node = nullptr;
  core::Entity* attach_actor = nullptr;  // read only with an attach node
  uint8_t start_paused = 0;
};

// Called once, synchronously and under the service lock, when the context is not null.
struct EffectConfigure {
  void* context = nullptr;
  void (*function)(void* context, EffectPlayOptions* options) = nullptr;
};

struct EffectLookup {
  EffectFile* file = nullptr;
  uint64_t key = 0;
  uint32_t id = 0;  // 0 = not found
};

struct SoundEventLookup {
  uint64_t bank_key = 0;  // 0 = not found
  uint32_t bank_id = 0xFFFFFFFFu;
  uint32_t cue_id = 0;
  uint32_t player_pool = 0;
};

// The listener face of the game sound controller: offered every sound the service
// starts, told when one ends, stepped by Update and muted by SetEventListenerFlag.
class ISoundEffectEventListener {
 public:
  virtual ~ISoundEffectEventListener() = default;
  // True when the sound needed the listener's own processing and none could be started:
  // the service then stops the player. A null transform is an unpositioned sound.
  virtual bool OnPlaySound(EffectHandle handle, uint32_t bank, uint32_t cue, const qor::math::Matrix34* world) = 0;
  virtual void OnStopSound(EffectHandle handle) = 0;
  // The sound manager's step (placements, collisions, obstruction, sound layer), in 60 Hz
  // frames; the service runs it right before Update.
  virtual void UpdateManager(float frames) { (void)frames; }
  virtual void Update(float seconds) = 0;
  // Stops the music and takes the game-set volumes back (the service's ReleaseAll).
  virtual void ResetMusic() {}
  virtual void SetMute(uint8_t flag) = 0;
};


// A record held through EffectService::GetInstance, with its effect instance and sound
// player (either may be null). The service lock stays entered while it lives.
struct EffectReference {
  zk::InstanceContainer<Effect::Instance, qor::async::CriticalSection>::Reference record;
  EffectInstance* effect = nullptr;
  SoundPlayer* player = nullptr;

  Effect::Instance* get() const { return record.get(); }
  Effect::Instance* operator->() const { return record.get(); }
  explicit operator bool() const { return static_cast<bool>(record); }
  void Release() {
    record.Release();
    effect = nullptr;
    player = nullptr;
  }
};

// Setters for a record held through a reference; the change reaches the world transform
// at the next Update or PrepareRender.
namespace EffectRequest {
void SetPosition(Effect::Instance* record, float x, float y, float z);
void SetPosition2D(Effect::Instance* record, float x, float y);
void SetTransform(Effect::Instance* record, float x, float y, float z, const qor::math::Quaternion& rotation);
}  // namespace EffectRequest

class EffectService : public zk::EngineClass {
 public:
  static const zk::TypeTag kTypeTag;
  using Container = zk::InstanceContainer<Effect::Instance, qor::async::CriticalSection>;

  struct EffectFileEntry {
    zk::AssetHandle asset = 0;
    uint32_t count = 1;
    EffectFile file;
  };
  struct SoundBankEntry {
    zk::AssetHandle asset = 0;
    uint32_t count = 1;
    uint32_t bank_id = 0xFFFFFFFFu;  // in the sound layer
    SoundBankReference reference;    // empty unless the image is a valid bank reference
  };
  // One per (group, set name), pushed at the front of its group's list.
  struct RegistrationNode {
    RegistrationNode* next;
    uint64_t key;
    uint32_t name_hash;
    uint32_t count;
  };

  // `capacity` records and effect instances (the effect manager needs a power of two),
  // `file_slots` effect file slots. The configuration of the sound start-up is kept for
  // it; the service makes the effect manager, which must not exist yet, and uses the
  // sound layer that exists (none: the sound plays fail). Memory comes from `allocator`,
  // the engine's first numbered heap when null.
  EffectService(uint32_t capacity, uint32_t file_slots, const void* sound_configuration,
                qor::memory::AllocatorBase* allocator = nullptr);
  ~EffectService() override;
  EffectService(const EffectService&) = delete;
  EffectService& operator=(const EffectService&) = delete;
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag; }

  // Plays; each writes the handle (null on failure) into `out` and returns it.
  EffectHandle& PlayEffect(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                           const qor::math::Quaternion& rotation, EffectConfigure configure = {});
  EffectHandle& PlayEffectEx(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                             const qor::math::Quaternion& rotation, EffectConfigure configure = {});
  EffectHandle& PlayEffectWithOptions(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                      const qor::math::Quaternion& rotation, EffectConfigure configure = {});
  EffectHandle& PlayEffect2D(EffectHandle& out, uint32_t group, uint32_t id, uint32_t layer, const float position[2],
                             float angle, EffectConfigure configure = {});
  EffectHandle& PlayEffect2DEx(EffectHandle& out, uint32_t group, uint32_t id, uint32_t layer,
                               const float position[2], float angle, EffectConfigure configure = {});
  EffectHandle& PlaySoundEvent(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                               const qor::math::Quaternion& rotation, EffectConfigure configure = {});
  EffectHandle& PlaySoundEventEx(EffectHandle& out, uint32_t group, uint32_t id, const float position[3],
                                 const qor::math::Quaternion& rotation, EffectConfigure configure = {});
  EffectHandle& PlaySound2D(EffectHandle& out, uint32_t group, uint32_t id, EffectConfigure configure = {});
  EffectHandle& PlaySound2DEx(EffectHandle& out, uint32_t group, uint32_t id, EffectConfigure configure = {});
  EffectHandle& PlaySound2DFade(EffectHandle& out, uint32_t group, uint32_t id, uint32_t start_block, float fade_in,
                                EffectConfigure configure = {});

  // Stops take effect at the next Update: the effect is destroyed and the sound fades out
  // over `fade` seconds (0 or less: at once); a second stop cuts a fading sound.
  void Stop(EffectHandle handle, float fade);
  void StopByGroupMask(uint64_t mask, float fade);
  void StopByOwner(uint32_t owner_id, float fade);
  void StopByOwnerAndId(uint32_t tag, uint32_t owner_id, float fade);
  void Pause(EffectHandle handle, float fade);
  void PauseByGroupMask(uint64_t mask, float fade);
  void Resume(EffectHandle handle, float fade);
  void ResumeByGroupMask(uint64_t mask, float fade);
  void ResumeByOwner(uint32_t owner_id, float fade);
  void HideByGroupMask(uint64_t mask);
  void ShowByGroupMask(uint64_t mask);
  void SetTimeScaleByGroupMask(uint64_t mask, float scale);
  void SetEventListenerFlag(uint8_t flag);
  // Ends every record at once; their memory goes at the next Update.
  void ReleaseAll();

  void Update(float seconds);
  void PrepareRender(float seconds);

  bool FindEffect(EffectLookup* out, uint32_t group, uint32_t id);
  bool FindSoundEvent(SoundEventLookup* out, uint32_t group, uint32_t id, uint32_t pool_override);

  // The live record of the handle with its effect and player; empty when stale.
  EffectReference GetInstance(EffectHandle handle);

  // Registration of loaded assets: sound bank references (".zksnd") and effect files.
  // `data` is the caller's copy of the asset's bytes, or null to take the asset
  // manager's; the size always comes from the asset manager. An asset that is not
  // loaded registers nothing.
  void RegisterEffectData(uint32_t group, uint32_t name_hash, const zk::AssetHandle* asset, const void* data);
  void RegisterEffectArchive(uint32_t group, uint32_t name_hash, const zk::AssetHandle* asset, const void* data);
  void UnregisterEffectData(uint32_t group, uint32_t name_hash);
  void UnregisterEffectArchive(uint32_t group, uint32_t name_hash);
  // True when no bank release is pending and the sound layer could release every bank.
  bool IsSoundIdle();

  // The game sound controller's listener face (set by the sound start-up; none until it
  // exists), the game's camera manager (none: the cameras the engine's views bound for the
  // frame) and the screen-effect graphs of the 2-D views.
  void set_sound_event_listener(ISoundEffectEventListener* listener) { listener_ = listener; }
  void set_camera_manager(const core::CameraManager* cameras) { cameras_ = cameras; }
  void set_screen_effects(ScreenEffectServices* screens) { screens_ = screens; }
  const core::CameraManager* camera_manager() const { return cameras_; }
  ScreenEffectServices* screen_effects() const { return screens_; }

  // State for tests and diagnostics (read under the lock or between frames).
  qor::async::CriticalSection& lock() { return lock_; }
  // The data of the sound configuration start-up asset, kept for the sound start-up.
  const void* sound_configuration() const { return sound_configuration_; }
  uint32_t active_count() const { return active_count_; }
  Effect::Instance* active(uint32_t i) const { return i < active_count_ ? active_[i] : nullptr; }
  const Container& container() const { return instances_; }
  EffectManager* effects() const { return effects_; }
  const EffectFileEntry* FindEffectFileEntry(uint64_t key);
  const SoundBankEntry* FindSoundBankEntry(uint64_t key);
  uint32_t pending_bank_releases() const { return pending_banks_.count(); }
  uint32_t effect_group_count() const { return effect_groups_.count(); }
  uint32_t sound_group_count() const { return sound_groups_.count(); }
  uint32_t effect_file_count() const { return effect_files_.count(); }
  uint32_t sound_bank_count() const { return sound_banks_.count(); }

 private:
  using GroupTable = qor::util::HashTable<RegistrationNode*>;

  EffectHandle& PlayEffectCommon(EffectHandle& out, const EffectPlayKind& kind, uint32_t group, uint32_t id, uint32_t layer,
                                 const float* position, const qor::math::Quaternion* rotation, float angle,
                                 EffectConfigure configure);
  EffectHandle& PlaySoundCommon(EffectHandle& out, const EffectPlayKind& kind, uint32_t group, uint32_t id,
                                const float* position, const qor::math::Quaternion* rotation, uint32_t start_block,
                                float fade_in, EffectConfigure configure);
  SoundPlayerId StartSound2D(SoundEventLookup* found, uint32_t group, uint32_t id, const EffectPlayOptions& options,
                             uint32_t start_block, float fade_in);
  // The look-ups with the retry in the common group.
  bool FindEffectOrCommon(EffectLookup* out, uint32_t group, uint32_t id);
  bool FindSoundEventOrCommon(SoundEventLookup* out, uint32_t group, uint32_t id, uint32_t pool_override);
  // Null, with the effect or player just started to be stopped by the caller, when the
  // container has no free slot.
  Effect::Instance* CreateRecord(const EffectPlayOptions& options, uint8_t flags);
  void DestroyEffect(Effect::Instance& r);
  // Ends every record at once (ReleaseAll without the music reset; also the destructor's).
  void ReleaseRecords();
  void UpdateInstanceTransform(Effect::Instance& r);
  void RetireSlot(Effect::Instance& r);
  void ApplyPause(Effect::Instance& r, bool pause, float fade);
  Effect::Instance* LiveRecord(EffectHandle handle) { return instances_.Find(handle); }
  template <typename Match, typename Apply>
  void ForEachActive(Match match, Apply apply);
  qor::gfxt::SceneGraph* SceneForView(uint32_t view) const;
  const qor::gfxt::CameraView* ViewCamera(uint32_t view) const;

  // Registration.
  template <typename Entry>
  void Register(GroupTable& groups, zk::HashTable& files, uint32_t group, uint32_t name_hash,
                const zk::AssetHandle* asset, const void* data);
  void Unregister(GroupTable& groups, uint32_t group, uint32_t name_hash, bool sound);
  void ReleaseEffectFile(uint64_t key);
  void ReleaseSoundBank(uint64_t key);
  void RunPendingReleases();
  void ConstructEntry(EffectFileEntry& entry, const void* image, uint64_t size);
  void ConstructEntry(SoundBankEntry& entry, const void* image, uint64_t size);
  template <typename Entry>
  void FreeEntry(Entry* entry);
  void FreeRegistrations();

  qor::memory::AllocatorBase* allocator_;
  const void* sound_configuration_;
  ISoundEffectEventListener* listener_ = nullptr;
  const core::CameraManager* cameras_ = nullptr;
  ScreenEffectServices* screens_ = nullptr;
  qor::async::CriticalSection lock_{4000};
  Container instances_;
  Effect::Instance** active_ = nullptr;
  uint32_t active_count_ = 0;
  uint8_t mute_flag_ = 0;
  zk::HashTable effect_files_;
  GroupTable effect_groups_;
  zk::HashTable sound_banks_;
  zk::HashTable pending_banks_;
  GroupTable sound_groups_;
  EffectManager* effects_ = nullptr;
  // The generator of every effect the service creates. Plays come from task threads; an
  // effect keeping its creating thread's generator would share it with that thread and
  // outlive it. Used only under the lock.
  qor::util::ThreadRandom random_;
};

}  // namespace app::system
