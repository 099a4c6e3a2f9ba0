#include "stage/gimmicks/gimmick_watchers.h"

#include <cmath>
#include <cstring>

#include "actors/actor_services.h"
#include "actors/actor_world_hooks.h"
#include "actors/collision_world/collision_mesh_worlds.h"
#include "behaviours/action_world_link.h"
#include "characters/playable_character.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/quaternion.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/spread_shot.h"

namespace app::actor {

const zk::TypeTag GimmickComponentForAlarm::kTypeTag{"app::actor::GimmickComponentForAlarm"};
const zk::TypeTag GimmickComponentForTurret::kTypeTag{"app::actor::GimmickComponentForTurret"};

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kEpsilon = 1.1920929e-7f;

template <typename T>
T Read(const void* data, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
  return value;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Row-major 3 x 3 products.
void Apply(const float m[9], const float v[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
}

// The node's world rotation with its scale divided out of each axis.
void ScaleFreeRotation(const qor::node::ControlNode* node, float out[9]) {
  const qor::math::Matrix34& w = *node->world;
  for (int c = 0; c < 3; ++c) {
    const float len = std::sqrt(w.m[0][c] * w.m[0][c] + w.m[1][c] * w.m[1][c] + w.m[2][c] * w.m[2][c]);
    for (int r = 0; r < 3; ++r) out[r * 3 + c] = len > kEpsilon ? w.m[r][c] / len : 0.0f;
  }
}

// Inverse of a 3 x 3; zero when singular.
void Invert(const float m[9], float out[9]) {
  const float c00 = m[4] * m[8] - m[5] * m[7];
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (std::fabs(det) <= kEpsilon) {
    for (int i = 0; i < 9; ++i) out[i] = 0.0f;
    return;
  }
  const float k = 1.0f / det;
  out[0] = c00 * k;
  out[1] = (m[2] * m[7] - m[1] * m[8]) * k;
  out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  out[3] = c01 * k;
  out[4] = (m[0] * m[8] - m[2] * m[6]) * k;
  out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  out[6] = c02 * k;
  out[7] = (m[1] * m[6] - m[0] * m[7]) * k;
  out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
}

void WorldPosition(const qor::node::ControlNode* node, float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = node->world->m[r][3];
}

void Forward(const qor::math::Quaternion& q, float out[3]) {
  qor::math::Vector3 v{0.0f, 0.0f, 1.0f};
  qor::math::RotateByQuaternion(v, q);
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Sets the node's local rotation when it differs and marks it dirty.
void Pose(qor::node::ControlNode* node, const qor::math::Quaternion& q) {
  if (node == nullptr) return;
  const qor::math::Quaternion& c = node->rotation;
  if (c.x == q.x && c.y == q.y && c.z == q.z && c.w == q.w) return;
  node->rotation = q;
  node->dirty |= qor::node::TransformNode::kDirtyRotation;
}

// The player as the watchers see it: its aim point (position raised by its eye height)
// and its position; null when there is no player or it is concealed from gimmicks.
Character* VisiblePlayer() {
  Character* player = GetActionWorldPlayer();
  if (player == nullptr) return nullptr;
  if (player->IsA(&PlayableCharacter::kTypeTag) && static_cast<PlayableCharacter*>(player)->IsConcealedFromGimmicks()) {
    return nullptr;
  }
  return player;
}

void AimPoint(const Character* player, float out[3]) {
  const float* p = player->position();
  out[0] = p[0], out[1] = p[1] + player->eye_height, out[2] = p[2];
}

// A clear line from `origin` along `delta` through the terrain world.
bool LineIsClear(const float origin[3], const float delta[3]) {
  TerrainCollisionWorld* terrain = GetTerrainCollisionWorld();
  if (terrain == nullptr) return true;
  core::CollisionMeshQuery query;
  std::memcpy(query.direction, delta, sizeof(query.direction));
  query.include_mask = kWatchIncludeMask;
  query.exclude_mask = kWatchExcludeMask;
  return !core::RaycastCollisionMeshes(*terrain, origin, query, nullptr);
}

void SetFireRequest(Gimmick* g, bool on) {
  if (auto* attack = g->FindComponent<ActorComponentForAttackAction>()) {
    attack->request_bits = on ? (attack->request_bits | ActorComponentForAttackAction::kRequestFire)
                              : (attack->request_bits & ~ActorComponentForAttackAction::kRequestFire);
  }
}

bool IsNone(const app::system::EffectHandle& h) { return h.index == 0xFFFFFFFFu; }

void StopNow(app::system::EffectHandle& h) {
  if (!IsNone(h)) {
    if (app::system::EffectService* service = GetActorEffectService()) service->Stop(h, 0.0f);
  }
  h = app::system::EffectHandle{};
}

}  // namespace

float StepAngle(float current, float target, float max_step) {
  float d = target - current;
  if (d < -kPi) {
    d += kTwoPi;
  } else if (d > kPi) {
    d -= kTwoPi;
  }
  if (d > max_step) return current + max_step;
  if (d < -max_step) return current - max_step;
  return target;
}

void ClosestPointToViewSegment(const float a[3], const float ab[3], const float d[3], float out[3]) {
  // Segment 1 is the player's (a + t ab), segment 2 the view's (s d from the origin).
  const float e = Dot(ab, ab);  // squared length of the player's segment
  const float v = Dot(d, d);    // squared length of the view segment
  const float f = Dot(ab, a);
  const float c = Dot(d, a);
  float t = 0.0f;
  if (e <= kEpsilon) {
    t = 0.0f;  // the player's segment is a point
  } else if (v <= kEpsilon) {
    t = Clamp01(-f / e);  // the view segment is a point
  } else {
    const float b = Dot(d, ab);
    const float denom = v * e - b * b;
    t = denom != 0.0f ? Clamp01((b * c - f * v) / denom) : 0.0f;
    const float s = (t * b + c) / v;
    if (s < 0.0f) {
      t = Clamp01(-f / e);
    } else if (s > 1.0f) {
      t = Clamp01((b - f) / e);
    }
  }
  for (int k = 0; k < 3; ++k) out[k] = a[k] + t * ab[k];
}

bool AlarmConeSees(const float a[3], const float p[3], const float dir[3], float range, float cos_half, float q[3]) {
  if (!(range > 0.0f)) return false;
  const float d[3] = {dir[0] * range, dir[1] * range, dir[2] * range};
  const float ab[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  ClosestPointToViewSegment(a, ab, d, q);
  const float along = Dot(q, dir);
  if (std::fabs(along) > range) return false;
  const float length2 = Dot(q, q);
  if (length2 <= kEpsilon * kEpsilon) return true;  // at the eye
  // The cosine itself, so that a point exactly on the cone's edge is seen (comparing
  // squares rounds the bound up past it).
  const float length = std::sqrt(length2);
  const float n[3] = {q[0] / length, q[1] / length, q[2] / length};
  return Dot(n, dir) >= cos_half;
}

void DirectionAngles(const float v[3], float* yaw, float* pitch) {
  if (std::fabs(v[0]) <= kEpsilon && std::fabs(v[2]) <= kEpsilon) {
    *yaw = 0.0f;
    *pitch = v[1] >= 0.0f ? -kPi * 0.5f : kPi * 0.5f;
    return;
  }
  *yaw = std::atan2(v[0], v[2]);
  *pitch = -std::atan2(v[1], std::cos(-*yaw) * v[2] - std::sin(-*yaw) * v[0]);
}

// Alarm.

GimmickComponentForAlarm::~GimmickComponentForAlarm() { StopNow(beam_effect); }

void GimmickComponentForAlarm::SetUpAlarm(const void* payload) {
  Gimmick* g = gimmick();
  pitch_bone = Read<uint32_t>(payload, 0);
  yaw_bone = Read<uint32_t>(payload, 4);
  eye_bone = Read<uint32_t>(payload, 8);
  const uint32_t v = 12 + 12 * g->variant;
  beam_effect_id = Read<uint32_t>(payload, v);
  range = Read<float>(payload, v + 4);
  view_angle = Read<float>(payload, v + 8);
  cos_half_angle = std::cos(view_angle * 0.5f);
  sweep_speed_base = Read<float>(payload, 60);
  yaw_min = Read<float>(payload, 64);
  yaw_max = Read<float>(payload, 68);
  pitch = initial_pitch = Read<float>(payload, 76);
  pause_time = Read<float>(payload, 80);
  alarm_id = g->game_flag_ids[2];
  sweep_speed = sweep_speed_base;
  pause_timer = pause_time;
  pitch_node = g->FindBoneNode(pitch_bone);
  yaw_node = g->FindBoneNode(yaw_bone);
  eye_node = g->FindBoneNode(eye_bone);
  if (yaw_node == nullptr) return;
  qor::math::Vector3 euler{};
  qor::math::QuaternionToEuler(yaw_node->rotation, euler);
  yaw = initial_yaw = euler.y;
  ScaleFreeRotation(yaw_node, rest_rotation);
  Invert(rest_rotation, inverse_rest);
  qor::math::EulerToQuaternion(pitch_rotation, pitch, 0.0f, 0.0f);
  qor::math::EulerToQuaternion(yaw_rotation, 0.0f, yaw, 0.0f);
  qor::math::EulerToQuaternion(view_rotation, pitch, yaw, 0.0f);
  ApplyRotations();
}

void GimmickComponentForAlarm::ApplyRotations() {
  Pose(pitch_node, pitch_rotation);
  Pose(yaw_node, yaw_rotation);
}

void GimmickComponentForAlarm::ResetAlarm() {
  triggered = 0;
  SetFireRequest(gimmick(), false);
}

void GimmickComponentForAlarm::StopAlarm() {
  StopNow(beam_effect);
  ResetAlarm();
}

void GimmickComponentForAlarm::UpdateAlarm(float dt) {
  Gimmick* g = gimmick();
  if (yaw_node == nullptr || g->broken != 0) return;
  const bool world = GetActionWorldLink() != nullptr;
  if (triggered != 0) {
    ApplyRotations();
    if (alarm_id == 0 || !world) return;
    app::game::action::GimmickControlLink* control = app::game::action::GetGimmickControlLink();
    if (control != nullptr && control->IsAlarmEngaged(alarm_id)) return;
    ResetAlarm();
  }
  if (IsNone(beam_effect) && beam_effect_id != 0) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (app::system::EffectService* service = GetActorEffectService()) {
      struct Attach {
        qor::node::ControlNode* node;
        Gimmick* g;
      } attach{eye_node != nullptr ? eye_node : g->GetRootNode(), g};
      service->PlayEffectEx(beam_effect, g->effect_group, beam_effect_id, zero, qor::math::kIdentityQuaternion,
                            {&attach, [](void* context, app::system::EffectPlayOptions* options) {
                               const auto* a = static_cast<const Attach*>(context);
                               options->attach_node = a->node;
                               options->attach_actor = a->g;
                               options->owner_id = core::AcquireActorId(a->g);
                               options->speed = a->g->GetTimeScale();
                               // The beam is drawn in the gimmick's draw category.
                               options->render_option = a->g->GetDrawCategory();
                             }});
    }
  }
  if (pause_timer >= pause_time) {
    float next = yaw + sweep_speed * dt;
    const float limit = sweep_speed >= 0.0f ? yaw_max : yaw_min;
    const bool goes_on = sweep_speed >= 0.0f ? next < yaw_max : next > yaw_min;
    if (!goes_on) {
      pause_timer = 0.0f;
      sweep_speed = -sweep_speed;
      next = limit;
    }
    yaw = next;
    qor::math::EulerToQuaternion(yaw_rotation, 0.0f, yaw, 0.0f);
    qor::math::EulerToQuaternion(view_rotation, pitch, yaw, 0.0f);
  } else {
    pause_timer += dt;
  }
  ApplyRotations();
  if (world) Detect();
}

void GimmickComponentForAlarm::Detect() {
  Character* player = VisiblePlayer();
  if (player == nullptr || eye_node == nullptr) return;
  float eye[3];
  WorldPosition(eye_node, eye);
  float dir[3];
  Forward(view_rotation, dir);
  float aim[3];
  AimPoint(player, aim);
  const float* position = player->position();
  const float a_world[3] = {aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]};
  const float p_world[3] = {position[0] - eye[0], position[1] + 0.001f - eye[1], position[2] - eye[2]};
  float a[3], p[3], q[3];
  Apply(inverse_rest, a_world, a);
  Apply(inverse_rest, p_world, p);
  if (!AlarmConeSees(a, p, dir, range, cos_half_angle, q)) return;
  float ray[3];
  Apply(rest_rotation, q, ray);
  if (!LineIsClear(eye, ray)) return;
  triggered = 1;
  SetFireRequest(gimmick(), true);
  StopNow(beam_effect);
  if (alarm_id != 0) {
    GimmickAlarmNotification notification{alarm_id};
    PostWorldNotification(kNotifyGimmickAlarm, &notification);
  }
}

// Turret.

void GimmickComponentForTurret::SetUpTurret(const void* payload) {
  aim_bone = Read<uint32_t>(payload, 0);
  range = Read<float>(payload, 4);
  range_squared = range * range;
  pitch_speed = Read<float>(payload, 8);
  yaw_speed = Read<float>(payload, 12);
  pitch_min = Read<float>(payload, 16);
  pitch_max = Read<float>(payload, 20);
  yaw_min = Read<float>(payload, 24);
  yaw_max = Read<float>(payload, 28);
  spread_radius = Read<float>(payload, 32);
  spread_distance = Read<float>(payload, 36);
  burst_length = Read<uint32_t>(payload, 40);
  aim_node = gimmick()->FindBoneNode(aim_bone);
  if (aim_node == nullptr) return;
  float rest[9];
  ScaleFreeRotation(aim_node, rest);
  Invert(rest, inverse_rest);
  aim_rotation = aim_node->rotation;
  float forward[3];
  Forward(aim_rotation, forward);
  DirectionAngles(forward, &yaw, &pitch);
}

void GimmickComponentForTurret::UpdateTurret(float dt) {
  Gimmick* g = gimmick();
  if (aim_node == nullptr) return;
  SetFireRequest(g, false);
  GimmickStatus* status = g->gimmick_status();
  if (status == nullptr || status->hit_points.current <= 0) return;
  Pose(aim_node, aim_rotation);
  Character* player = GetActionWorldLink() != nullptr ? VisiblePlayer() : nullptr;
  if (player == nullptr) return;
  float bone[3];
  WorldPosition(aim_node, bone);
  float aim[3];
  AimPoint(player, aim);
  const float* position = player->position();
  float delta[3];
  for (int k = 0; k < 3; ++k) delta[k] = (aim[k] + position[k]) * 0.5f - bone[k];
  last_distance_squared = Dot(delta, delta);
  if (last_distance_squared > range_squared) return;
  float local[3];
  Apply(inverse_rest, delta, local);
  float target_yaw = 0.0f, target_pitch = 0.0f;
  DirectionAngles(local, &target_yaw, &target_pitch);
  if (target_yaw < yaw_min || target_yaw > yaw_max) return;
  target_pitch = target_pitch < pitch_min ? pitch_min : (target_pitch > pitch_max ? pitch_max : target_pitch);
  if (!LineIsClear(bone, delta)) return;
  pitch = StepAngle(pitch, target_pitch, dt * pitch_speed);
  yaw = StepAngle(yaw, target_yaw, dt * yaw_speed);
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, pitch, yaw, 0.0f);
  Pose(aim_node, q);
  aim_rotation = q;
  if (std::fabs(yaw - target_yaw) <= dt * yaw_speed) SetFireRequest(g, true);
}

void GimmickComponentForTurret::FireTurretShot(const void* data, uint32_t size) {
  Gimmick* g = gimmick();
  if (g->gimmick_status() == nullptr || data == nullptr || size < kTurretFireEventSize) return;
  const uint32_t attack_id = Read<uint32_t>(data, 0);
  const uint32_t bone_key = Read<uint32_t>(data, 4);
  const float offset[3] = {Read<float>(data, 8), Read<float>(data, 12), Read<float>(data, 16)};
  float rotation[9];
  float position[3];
  qor::node::ControlNode* bone =
      bone_key != 0 && bone_key != kRootBoneKey && g->gimmick_figure() != nullptr ? g->FindBoneNode(bone_key) : nullptr;
  if (bone == nullptr) {
    qor::math::QuaternionToMatrix3x3(rotation, g->GetRootNode()->rotation);
    float turned[3];
    Apply(rotation, offset, turned);
    const float* root = g->GetRootNode()->position;
    for (int k = 0; k < 3; ++k) position[k] = root[k] + turned[k];
  } else {
    const qor::math::Matrix34& w = *bone->world;
    for (int r = 0; r < 3; ++r) {
      position[r] = w.m[r][0] * offset[0] + w.m[r][1] * offset[1] + w.m[r][2] * offset[2] + w.m[r][3];
    }
    ScaleFreeRotation(bone, rotation);
  }
  shot_count += 1;
  SpawnSpreadShot(g, attack_id, rotation, std::sqrt(last_distance_squared), position, shot_count, spread_radius,
                  spread_distance, burst_length);
}

}  // namespace app::actor
