#include "story/cut/cut_commands.h"

#include <algorithm>
#include <cmath>

#include "actors/actor.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "runtime/math/bounds_ops.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "stage/gimmicks/gimmick.h"
#include "story/cut/cut_scene_player.h"
#include "story/cut/cut_scene_player_internal.h"

namespace app::game::action {

using app::system::EffectConfigure;
using app::system::EffectHandle;
using app::system::EffectPlayOptions;
using app::system::script::CutPayloadByte;
using app::system::script::CutPayloadFloat;
using app::system::script::CutPayloadWord;
using app::system::script::CutRecord;
using qor::math::Quaternion;

namespace {

constexpr uint32_t kAnyGroup = 0xFFFFFFFFu;
constexpr uint32_t kCutMotionSet = 2;
constexpr Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// The parameters a cut gives every instance it starts.
struct InstanceSetUp {
  uint32_t owner = 0;
  bool effect = false;
  bool one_shot = false;
  qor::node::TransformNode* node = nullptr;  // attached instances only
  core::Entity* actor = nullptr;
};

void ConfigureInstance(void* context, EffectPlayOptions* options) {
  const auto* set_up = static_cast<const InstanceSetUp*>(context);
  options->group_mask = kCutSceneUpdateRateSource;
  options->owner_id = set_up->owner;
  if (set_up->effect) options->speed = 1.0f;
  if (set_up->one_shot) options->player_pool = kCutOneShotSoundPool;
  if (set_up->node != nullptr) {
    options->attach_node = set_up->node;
    options->attach_actor = set_up->actor;
  }
}

EffectConfigure Configure(InstanceSetUp* set_up) { return {set_up, &ConfigureInstance}; }

qor::math::Vector3 PayloadVector(const CutRecord& record, uint32_t offset) {
  return {CutPayloadFloat(record, offset), CutPayloadFloat(record, offset + 4), CutPayloadFloat(record, offset + 8)};
}

bool IsZero(const qor::math::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The rotation of a node's world matrix, its scale taken out.
Quaternion WorldRotation(const qor::node::TransformNode& node) {
  qor::math::Matrix34 unit;
  qor::math::Matrix34::Orthonormalize(unit, *node.world);
  Quaternion rotation;
  qor::math::MatrixToQuaternion(rotation, unit);
  return rotation;
}

Quaternion EulerQuaternion(const qor::math::Vector3& angles) {
  Quaternion rotation;
  qor::math::EulerToQuaternion(rotation, angles.x, angles.y, angles.z);
  return rotation;
}

// The world placement of `offset` and `angles` on `node`: a zero offset is the node's
// translation, a zero rotation the node's rotation; the rotation goes through its Euler
// angles as every cut placement does.
void WorldPlacement(const qor::node::TransformNode& node, const qor::math::Vector3& offset,
                    const qor::math::Vector3& angles, float position[3], Quaternion* rotation) {
  const qor::math::Matrix34& world = *node.world;
  qor::math::Vector3 point = offset;
  if (IsZero(offset)) {
    point = {world.m[0][3], world.m[1][3], world.m[2][3]};
  } else {
    qor::math::TransformPoint34InPlace(point, world);
  }
  position[0] = point.x;
  position[1] = point.y;
  position[2] = point.z;
  Quaternion turn = WorldRotation(node);
  if (!IsZero(angles)) turn = qor::math::Multiply(turn, EulerQuaternion(angles));
  qor::math::Vector3 euler;
  qor::math::QuaternionToEuler(turn, euler);
  *rotation = EulerQuaternion(euler);
}

core::EntityAnimation* AnimationOf(app::actor::Actor* actor) {
  return static_cast<core::EntityAnimation*>(actor->animation);
}

}  // namespace

// ---- Handle lists -------------------------------------------------------------------------

void CutSceneHandleList::Add(uint32_t key, EffectHandle handle, bool stop_at_cut_end) {
  if (!entries_.empty() && entries_.back().key > key) sorted_ = false;
  entries_.push_back(CutSceneHandleEntry{key, handle, static_cast<uint8_t>(stop_at_cut_end ? 1 : 0)});
}

const std::vector<CutSceneHandleEntry>& CutSceneHandleList::entries() {
  if (!sorted_) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const CutSceneHandleEntry& a, const CutSceneHandleEntry& b) { return a.key < b.key; });
    sorted_ = true;
  }
  return entries_;
}

size_t CutSceneHandleList::FindFirstHandle(uint32_t key) {
  const std::vector<CutSceneHandleEntry>& list = entries();
  return static_cast<size_t>(std::lower_bound(list.begin(), list.end(), key,
                                              [](const CutSceneHandleEntry& e, uint32_t k) { return e.key < k; }) -
                             list.begin());
}

size_t CutSceneHandleList::FindHandleEnd(uint32_t key) {
  const std::vector<CutSceneHandleEntry>& list = entries();
  return static_cast<size_t>(std::upper_bound(list.begin(), list.end(), key,
                                              [](uint32_t k, const CutSceneHandleEntry& e) { return k < e.key; }) -
                             list.begin());
}

void CutSceneHandleList::EraseHandles(uint32_t key) {
  const size_t first = FindFirstHandle(key);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                 entries_.begin() + static_cast<std::ptrdiff_t>(FindHandleEnd(key)));
}

// ---- The engine's effect service ----------------------------------------------------------

EffectHandle CutEffectPort::PlayEffect(bool ex, uint32_t group, uint32_t id, const float position[3],
                                       const Quaternion& rotation, EffectConfigure configure) {
  EffectHandle handle;
  if (app::system::EffectService* effects = cut_internal::Effects()) {
    if (ex) {
      effects->PlayEffectEx(handle, group, id, position, rotation, configure);
    } else {
      effects->PlayEffect(handle, group, id, position, rotation, configure);
    }
  }
  return handle;
}

EffectHandle CutEffectPort::PlaySound2D(bool ex, uint32_t group, uint32_t id, EffectConfigure configure) {
  EffectHandle handle;
  if (app::system::EffectService* effects = cut_internal::Effects()) {
    if (ex) {
      effects->PlaySound2DEx(handle, group, id, configure);
    } else {
      effects->PlaySound2D(handle, group, id, configure);
    }
  }
  return handle;
}

EffectHandle CutEffectPort::PlaySoundEvent(bool ex, uint32_t group, uint32_t id, const float position[3],
                                           const Quaternion& rotation, EffectConfigure configure) {
  EffectHandle handle;
  if (app::system::EffectService* effects = cut_internal::Effects()) {
    if (ex) {
      effects->PlaySoundEventEx(handle, group, id, position, rotation, configure);
    } else {
      effects->PlaySoundEvent(handle, group, id, position, rotation, configure);
    }
  }
  return handle;
}

void CutEffectPort::SetSoundParameters(EffectHandle handle, float volume, int32_t pitch, float control0,
                                       float control1) {
  app::system::EffectService* effects = cut_internal::Effects();
  if (effects == nullptr || handle.null()) return;
  app::system::EffectReference instance = effects->GetInstance(handle);
  if (instance.player == nullptr) return;
  instance.player->SetVolume(volume, 0);
  instance.player->SetBasePitch(pitch);
  instance.player->SetAisacControl(0, control0);
  instance.player->SetAisacControl(1, control1);
}

void CutEffectPort::Stop(EffectHandle handle, float fade) {
  if (app::system::EffectService* effects = cut_internal::Effects(); effects != nullptr && !handle.null())
    effects->Stop(handle, fade);
}

app::system::GameSoundController* CutEffectPort::sound_controller() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  return link != nullptr ? link->sound_controller() : nullptr;
}

void DestroyCutSceneMotionSet(core::EntityAnimation* animation) {
  if (animation != nullptr && animation->set_count > kCutMotionSet) animation->DestroyAnimationSet(kCutMotionSet);
}

// ---- Playback -----------------------------------------------------------------------------

struct CutCommandPlayback::Placement {
  app::actor::Actor* actor = nullptr;
  qor::node::TransformNode* node = nullptr;
};

// False when the key names an actor the registry does not hold (the record is skipped).
bool CutCommandPlayback::Resolve(uint32_t actor_key, uint32_t attach_point, CutScenePlayer& player, Placement* out) {
  if (actor_key == 0 || actor_key == kCutRootActorKey) {
    out->actor = nullptr;
    out->node = &player.root();
    return true;
  }
  const CutSceneActorEntry* entry = actors_.Find(actor_key);
  if (entry == nullptr || entry->actor == nullptr) return false;
  out->actor = entry->actor;
  // An attach point the figure does not know places on the actor's own node.
  qor::node::TransformNode* node = attach_point != 0 ? entry->actor->FindBoneNode(attach_point) : nullptr;
  out->node = node != nullptr ? node : entry->actor->GetRootNode();
  return true;
}

uint64_t CutCommandPlayback::PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut,
                                     const app::system::script::CutStream& stream, uint64_t offset, float ratio,
                                     bool has_talk) {
  CutRecord record;
  while (app::system::script::PeekCutRecord(stream, offset, &record) && record.time < ratio) {
    RunRecord(player, cut, record, has_talk);
    offset += app::system::script::kCutRecordHead + record.size;
  }
  return offset;
}

void CutCommandPlayback::RunRecord(CutScenePlayer& player, CutSceneCutSequence& cut, const CutRecord& record,
                                   bool has_talk) {
  switch (record.kind) {
    case kCutCameraMotion:
      CameraMotion(player, cut, record);
      break;
    case kCutCameraEye:
      CameraPoint(player, record, false, false);
      break;
    case kCutCameraEyeBack:
      CameraPoint(player, record, false, true);
      break;
    case kCutCameraTarget:
      CameraPoint(player, record, true, false);
      break;
    case kCutCameraTargetBack:
      CameraPoint(player, record, true, true);
      break;
    case kCutEffect:
      Effect(player, cut, record);
      break;
    case kCutSound:
      Sound(player, cut, record, false, false);
      break;
    case kCutSoundHeld:
      if (CutPayloadByte(record, 37) != 0) {
        Sound(player, cut, record, true, false);
      } else if (!has_talk) {
        const uint32_t key = CutPayloadWord(record, 4);
        const auto& entries = sound_handles_.entries();
        for (size_t i = sound_handles_.FindFirstHandle(key), end = sound_handles_.FindHandleEnd(key); i < end; ++i)
          effects_->Stop(entries[i].handle, 0.0f);
        sound_handles_.EraseHandles(key);
      }
      break;
    case kCutSoundAtNode:
      Sound(player, cut, record, false, true);
      break;
    case kCutMusicStart:
    case kCutMusicStop:
    case kCutMusicVolume:
      if (!has_talk) Music(record);
      break;
    case kCutReflectionPass: {
      const bool on = CutPayloadByte(record, 0) != 0;
      if (CutSceneWorld* world = player.world()) world->SetReflectionPassEnabled(on);
      player.reflection_pass() = on ? 1 : 0;
      break;
    }
    case kCutActorMotion:
      ActorMotion(player, cut, record);
      break;
    case kCutCurrentMotion:
      CurrentMotion(record);
      break;
    default:
      break;
  }
}

void CutCommandPlayback::CameraMotion(CutScenePlayer& player, CutSceneCutSequence& cut, const CutRecord& record) {
  if (CutPayloadByte(record, 5) == 0) return;
  const uint32_t motion_id = CutPayloadWord(record, 0);
  uint32_t size = 0;
  void* motion = cut.archive.FindById(qor::util::NameHashContinue(".qcam", motion_id), &size);
  player.camera_motion_key() = motion_id;
  player.camera_motion_loop() = CutPayloadByte(record, 4) != 0 ? 1 : 0;
  core::CameraManager* cameras = player.world() != nullptr ? player.world()->cameras() : nullptr;
  if (player.camera_mode() != kCutCameraMotion5) {
    if (cameras != nullptr) cameras->SetViewCamera(0, kCutCameraMotion5, 0.0f, 0);
    player.set_camera_mode(kCutCameraMotion5);
  }
  if (cameras != nullptr) {
    cameras->StopCameraMotion(kCutCameraMotion5);
    // A cut without the named motion leaves the camera where it stands.
    if (motion != nullptr) cameras->SetupMotionCamera(kCutCameraMotion5, motion, size, &player.root());
  }
  if (player.first_camera_motion() != 0) {
    if (player.projection_flag_set() == 0) {
      if (cameras != nullptr) cameras->SetProjectionFlag(kCutCameraMotion5, 1);
      player.projection_flag_set() = 1;
    }
    player.first_camera_motion() = 0;
  }
}

// Eye and target blends: from the last goal to the record's root-relative point, or back
// to the initial one; a target also takes view 0 to camera 4 and places it at once.
void CutCommandPlayback::CameraPoint(CutScenePlayer& player, const CutRecord& record, bool target, bool back) {
  CutScenePlayer::Blend& blend = target ? player.target_blend() : player.eye_blend();
  // Blend frames: the eye's at +16 (+4 going back), the target's at +12 (+0 going back).
  const uint32_t frames_at = target ? (back ? 0 : 12) : (back ? 4 : 16);
  const float frames = CutPayloadFloat(record, frames_at);
  core::CameraManager* cameras = player.world() != nullptr ? player.world()->cameras() : nullptr;
  if (target && !back) {
    if (cameras != nullptr) cameras->SetViewCamera(0, kCutCameraFixed, frames, 0);
    player.set_camera_mode(kCutCameraFixed);
  }
  for (int k = 0; k < 3; ++k) blend.from[k] = blend.to[k];
  if (back) {
    const float* initial = target ? player.initial_target() : player.initial_eye();
    for (int k = 0; k < 3; ++k) blend.to[k] = initial[k];
  } else {
    qor::math::Vector3 point = PayloadVector(record, 0);
    qor::math::TransformPoint34InPlace(point, *player.root().world);
    blend.to[0] = point.x;
    blend.to[1] = point.y;
    blend.to[2] = point.z;
  }
  blend.timer = 0.0f;
  blend.duration = frames * kFrameSeconds;
  if (target && cameras != nullptr) {
    cameras->StopCameraMotion(kCutCameraFixed);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    cameras->CallCameraSetup(kCutCameraFixed, player.eye_blend().to, player.target_blend().to, up);
  }
}

void CutCommandPlayback::Effect(CutScenePlayer& player, CutSceneCutSequence& cut, const CutRecord& record) {
  Placement at;
  if (!Resolve(CutPayloadWord(record, 40), CutPayloadWord(record, 44), player, &at)) return;
  const qor::math::Vector3 offset = PayloadVector(record, 4);
  const qor::math::Vector3 angles = PayloadVector(record, 16);
  InstanceSetUp set_up{cut.sequence_id, true, false, nullptr, nullptr};
  float position[3];
  Quaternion rotation;
  // Attached only with an actor to carry it: an effect on the cut-scene root with its
  // attached byte set is placed in the world like an unattached one, since its offset is
  // root-relative and would otherwise land at the world's origin.
  if (CutPayloadByte(record, 48) != 0 && at.actor != nullptr) {
    // Attached: the offset and angles are relative to the parent node.
    position[0] = offset.x;
    position[1] = offset.y;
    position[2] = offset.z;
    rotation = EulerQuaternion(angles);
    set_up.node = at.node;
    set_up.actor = at.actor;
  } else {
    WorldPlacement(*at.node, offset, angles, position, &rotation);
  }
  const EffectHandle handle = effects_->PlayEffect(CutPayloadByte(record, 49) != 0, cut.cut_scene_id,
                                                   CutPayloadWord(record, 0), position, rotation, Configure(&set_up));
  if (!handle.null()) effect_handles_.Add(0, handle, CutPayloadByte(record, 50) != 0);
}

void CutCommandPlayback::Sound(CutScenePlayer& player, CutSceneCutSequence& cut, const CutRecord& record, bool held,
                               bool at_node) {
  Placement at;
  if (!Resolve(CutPayloadWord(record, 28), CutPayloadWord(record, 32), player, &at)) return;
  const uint32_t id = CutPayloadWord(record, 0);
  const bool positional = CutPayloadByte(record, 36) != 0;
  InstanceSetUp set_up{cut.sequence_id, false, !held, nullptr, nullptr};
  EffectHandle handle;
  if (!positional) {
    handle = effects_->PlaySound2D(held, kAnyGroup, id, Configure(&set_up));
  } else if (at_node) {
    float position[3];
    Quaternion rotation;
    WorldPlacement(*at.node, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, position, &rotation);
    handle = effects_->PlaySoundEvent(held, kAnyGroup, id, position, rotation, Configure(&set_up));
  } else if (at.actor != nullptr) {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    set_up.node = at.node;
    set_up.actor = at.actor;
    handle = effects_->PlaySoundEvent(held, kAnyGroup, id, origin, kIdentity, Configure(&set_up));
  } else {
    const qor::math::Matrix34& world = *at.node->world;
    const float position[3] = {world.m[0][3], world.m[1][3], world.m[2][3]};
    handle = effects_->PlaySoundEvent(held, kAnyGroup, id, position, kIdentity, Configure(&set_up));
  }
  if (handle.null()) return;
  effects_->SetSoundParameters(handle, CutPayloadFloat(record, 8), static_cast<int32_t>(CutPayloadWord(record, 12)),
                               CutPayloadFloat(record, 20), CutPayloadFloat(record, 24));
  sound_handles_.Add(CutPayloadWord(record, 4), handle, held);
}

void CutCommandPlayback::Music(const CutRecord& record) {
  app::system::GameSoundController* sound = effects_->sound_controller();
  if (sound == nullptr) return;
  switch (record.kind) {
    case kCutMusicStart:
      // Requesting the slot also clears its release bit.
      sound->ActivateMusicSlot(0);
      sound->PlayMusicSlot(0, CutPayloadWord(record, 0), static_cast<float>(CutPayloadWord(record, 8)) * 0.001f, 0, 0);
      break;
    case kCutMusicStop:
      sound->StopMusicSlot(0, static_cast<float>(CutPayloadWord(record, 4)) * 0.001f);
      break;
    default:
      sound->SetMusicSlotVolume(0, CutPayloadFloat(record, 0), static_cast<float>(CutPayloadWord(record, 4)) * 0.001f);
      break;
  }
}

void CutCommandPlayback::ActorMotion(CutScenePlayer& player, CutSceneCutSequence& cut, const CutRecord& record) {
  const uint32_t key = CutPayloadWord(record, 0);
  CutSceneActorEntry* entry = actors_.Find(key);
  if (entry == nullptr || entry->actor == nullptr) return;
  app::actor::Actor* actor = entry->actor;
  core::EntityAnimation* animation = AnimationOf(actor);
  if (animation == nullptr) return;
  uint32_t eanm_size = 0, qmot_size = 0;
  void* eanm = cut.archive.FindById(qor::util::NameHashContinue(".eanm", key), &eanm_size);
  void* qmot = cut.archive.FindById(qor::util::NameHashContinue(".qmot", key), &qmot_size);
  if (entry->motion_set != eanm || entry->uses_own_set != 0) {
    DestroyCutSceneMotionSet(animation);
    // Three layers of one player each, root motion mode 1.
    core::EntityAnimation::AnimationSet* set =
        animation->CreateAnimationSet(kCutMotionSet, 3, 1, eanm, eanm_size, qmot, qmot_size, 1);
    if (set != nullptr) animation->SelectAnimationSet(kCutMotionSet);
    entry->motion_set = eanm;
    entry->uses_own_set = 0;
    actor->flags.fetch_or(core::Entity::kTransformChanged, std::memory_order_acq_rel);
    const float* position = actor->control_node.position;
    const float here[3] = {position[0], position[1], position[2]};
    if (actor->move != nullptr) {
      static_cast<core::EntityMove*>(actor->move)->SetPosition(here, true);
    } else {
      core::SetActorPosition(actor, here);
    }
  }
  actor->RemoveDisableFlags(core::kReasonCutScene);
  entry->motion_id = CutPayloadWord(record, 4);
  animation->PlayLayer(0, entry->motion_id, true, 0xFFFFFFFFu, CutPayloadByte(record, 12) != 0 ? 2 : 0, 0.0f, 0.0f);
  if (entry->placed != 0) return;
  // The first motion puts the actor at the cut-scene root.
  const qor::math::Matrix34& m = *player.root().world;
  const float s = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0]);
  float x, y, z;
  if (s > 1.9073486e-6f) {
    x = std::atan2(m.m[2][1], m.m[2][2]);
    y = std::atan2(-m.m[2][0], s);
    z = std::atan2(m.m[1][0], m.m[0][0]);
  } else {
    x = std::atan2(-m.m[1][2], m.m[1][1]);
    y = std::atan2(-m.m[2][0], s);
    z = 0.0f;
  }
  const float translation[3] = {m.m[0][3], m.m[1][3], m.m[2][3]};
  if (actor->move != nullptr) {
    static_cast<core::EntityMove*>(actor->move)->SetPosition(translation, true);
  } else {
    core::SetActorPosition(actor, translation);
  }
  qor::math::Vector3 euler;
  qor::math::QuaternionToEuler(EulerQuaternion({x, y, z}), euler);
  const float angles[3] = {euler.x, euler.y, euler.z};
  core::SetActorEulerAnglesV(actor, angles);
  float scale[3];
  qor::math::GetMatrixScale(m, scale);
  app::actor::SetActorScale(actor, scale);
  entry->placed = 1;
}

void CutCommandPlayback::CurrentMotion(const CutRecord& record) {
  CutSceneActorEntry* entry = actors_.Find(CutPayloadWord(record, 0));
  if (entry == nullptr || entry->actor == nullptr) return;
  core::EntityAnimation* animation = AnimationOf(entry->actor);
  if (animation == nullptr) return;
  if (entry->motion_set != nullptr || entry->uses_own_set == 0) {
    DestroyCutSceneMotionSet(animation);
    animation->SelectAnimationSet(0);
    entry->motion_set = nullptr;
    entry->uses_own_set = 1;
  }
  entry->motion_id = CutPayloadWord(record, 4);
  // PlayLayer queues the start evaluation itself when the motion starts.
  if (animation->current() != nullptr) animation->PlayLayer(0, entry->motion_id, true, 0xFFFFFFFFu, 2, 0.0f, 0.0f);
}

void CutCommandPlayback::StopCutHandles(CutSceneCutSequence&) {
  for (CutSceneHandleList* list : {&effect_handles_, &sound_handles_}) {
    for (const CutSceneHandleEntry& entry : list->unordered())
      if (entry.stop_at_cut_end != 0) effects_->Stop(entry.handle, 0.0f);
    list->Clear();
  }
}

}  // namespace app::game::action
