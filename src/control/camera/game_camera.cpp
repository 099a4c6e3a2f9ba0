#include "control/camera/game_camera.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actors/actor.h"
#include "control/camera/camera_screen.h"
#include "control/camera/game_camera_manager.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/math/vector_ops.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/transform_node.h"

namespace app::system {

namespace {

using qor::math::Quaternion;
using qor::math::Vector3;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kFrameSeconds = 0.016666666f;
constexpr float kHalfPi = qor::math::kPi * 0.5f;

Vector3 Column(const qor::math::Matrix34& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

float WrapDifference(float d) {
  d = std::fmod(d, qor::math::kTwoPi);
  if (d > qor::math::kPi) d -= qor::math::kTwoPi;
  if (d < -qor::math::kPi) d += qor::math::kTwoPi;
  return d;
}

// Yaw and pitch of a view direction: yaw = atan2(dx, dz), pitch from the height.
void DirectionAngles(const Vector3& d, float* yaw, float* pitch) {
  if (std::fabs(d.x) <= kEpsilon && std::fabs(d.z) <= kEpsilon) {
    *yaw = 0.0f;
    *pitch = d.y >= 0.0f ? -kHalfPi : kHalfPi;
    return;
  }
  *yaw = std::atan2(d.x, d.z);
  *pitch = -std::atan2(d.y, std::cos(-*yaw) * d.z - std::sin(-*yaw) * d.x);
}

}  // namespace

GameCamera::GameCamera(qor::memory::AllocatorBase* allocator, const Database* database,
                       const GameCameraManager* manager)
    : core::Camera(allocator), database_(database), manager_(manager) {
  for (uint32_t i = 0; i < kLayerCapacity; ++i) {
    pool_[i].older = i + 1 < kLayerCapacity ? &pool_[i + 1] : nullptr;
  }
  free_ = &pool_[0];
  flags |= kUseCollisionOrigin;
  if (database_ != nullptr) collision_radius = database_->GetGameSystemParams().general.value(38);
}

GameCamera::~GameCamera() {
  while (tail_ != nullptr) ReleaseLayer(tail_);
}

GameCamera::Layer* GameCamera::AllocateLayer() {
  if (free_ == nullptr) {
    if (tail_ == nullptr) return nullptr;
    ReleaseLayer(tail_);
    if (free_ == nullptr) return nullptr;
  }
  Layer* layer = free_;
  free_ = layer->older;
  layer->newer = nullptr;
  layer->older = head_;
  if (head_ != nullptr) head_->newer = layer;
  head_ = layer;
  if (tail_ == nullptr) tail_ = layer;
  ++layer_count_;
  return layer;
}

void GameCamera::ReleaseLayer(Layer* layer) {
  if (layer->newer != nullptr) layer->newer->older = layer->older;
  else head_ = layer->older;
  if (layer->older != nullptr) layer->older->newer = layer->newer;
  else tail_ = layer->newer;
  if (layer->behavior != nullptr) layer->behavior->~GameCameraBehaviorForControl();
  layer->behavior = nullptr;
  layer->weight = layer->rate = layer->hold = 0.0f;
  layer->newer = nullptr;
  layer->older = free_;
  free_ = layer;
  --layer_count_;
}

void GameCamera::ReleaseOlderThan(Layer* layer) {
  while (tail_ != nullptr && tail_ != layer) ReleaseLayer(tail_);
}

bool GameCamera::TargetTranslation(Vector3* out) const {
  if (target_node_ == nullptr) return false;
  *out = Column(*target_node_->world, 3);
  return true;
}

void GameCamera::PlaceBehindTarget(float side, float height, float distance, Quaternion* rotation,
                                   Vector3* position) const {
  *rotation = qor::math::kIdentityQuaternion;
  *position = {0.0f, 0.0f, 0.0f};
  Vector3 p;
  if (camera_flags & kFocusPointGiven) {
    p = focus_point;
  } else {
    ScreenRay ray;
    GetScreenRay(*this, 0.0f, &ray);
    p = ray.origin + ray.direction * 200.0f;
  }
  Vector3 t{0.0f, 0.0f, 0.0f};
  TargetTranslation(&t);
  const float dx = p.x - t.x, dz = p.z - t.z;
  const float h = std::sqrt(dx * dx + dz * dz);
  if (h <= kEpsilon) return;
  const float a = std::asin(side / h);
  if (std::isnan(a)) return;
  const float y = std::atan2(dx / h, dz / h);
  const Vector3 s{t.x + std::sin(y - a) * side, t.y + height, t.z + std::cos(y - a) * side};
  Vector3 back = s - p;
  qor::math::NormalizeVector3(back);
  *position = s + back * distance;
  qor::math::Matrix34 look;
  qor::math::MakeLookAtMatrix(look, *position, {0.0f, 1.0f, 0.0f}, p);
  // The look-at matrix is a view matrix; the camera's rotation is its inverse.
  qor::math::Matrix34 world;
  if (!qor::math::InvertAffineMatrix34(world, look)) return;
  qor::math::MatrixToQuaternion(*rotation, world);
}

void GameCamera::PushBehaviorLayer(uint32_t old_state, uint32_t new_state) {
  (void)old_state;
  // A layer without a behaviour would carry no pose and pull the blend to the origin.
  if (new_state != kStateOrbit && new_state != kStateAim) return;
  const bool had_layer = head_ != nullptr;
  Layer* layer = AllocateLayer();
  if (layer == nullptr) return;
  layer->weight = had_layer ? 0.0f : 1.0f;
  layer->rate = kPushRate;
  layer->hold = 0.0f;
  const bool snipe = new_state == kStateAim;
  const uint32_t side_field = snipe ? 23 : 2, height_field = snipe ? 24 : 3, distance_field = snipe ? 22 : 1;
  Quaternion rotation;
  Vector3 position;
  PlaceBehindTarget(CameraParamField(current_param_, side_field), CameraParamField(current_param_, height_field),
                    CameraParamField(current_param_, distance_field), &rotation, &position);
  GameCameraBehaviorForControl* b;
  if (snipe) {
    b = new (layer->storage) GameCameraBehaviorForSnipe(rotation, position);
    b->ConfigureSnipe(current_param_);
  } else {
    b = new (layer->storage) GameCameraBehaviorForControl(rotation, position);
    b->ConfigureOrbit(current_param_);
  }
  TargetTranslation(&b->target);
  layer->behavior = b;
  layer->snipe = snipe;
}

void GameCamera::SetCameraParam(uint32_t param_id, float blend_frames) {
  ParamView record;
  if (param_id != 0) {
    if (lookup_ != nullptr) record = lookup_(lookup_context_, param_id);
    else if (database_ != nullptr) record = database_->GetCameraParam(param_id);
  }
  if (!record) record = setup_.default_param;
  if (record.data() == current_param_.data() && record.size() == current_param_.size()) return;
  current_param_ = record;
  const uint32_t state = state_machine.current();
  PushBehaviorLayer(state, state);
  if (head_ != nullptr) head_->rate = blend_frames > 0.0f ? 1.0f / (blend_frames / 60.0f) : 1.0f;
}

void GameCamera::StartTransition(float duration) {
  if (duration > 0.0f) {
    const uint32_t state = state_machine.current();
    Layer* before = head_;
    PushBehaviorLayer(state, state);
    if (head_ != nullptr && head_ != before) head_->rate = 1.0f / duration;
  }
  if (head_ != nullptr) head_->hold = std::max(duration, recentre_hold);
  recentre_timer = recentre_hold;
  if (camera_flags & kLookPointPending) camera_flags |= kLookPointMode;
  else camera_flags &= static_cast<uint8_t>(~kLookPointMode);
  camera_flags &= static_cast<uint8_t>(~kLookPointPending);
}

void GameCamera::RequestRecentre(float duration) {
  if (look_point.x != kNoPoint) camera_flags |= kLookPointPending;
  else camera_flags &= static_cast<uint8_t>(~kLookPointPending);
  StartTransition(duration);
}

void GameCamera::CancelRecentre() {
  look_point.x = kNoPoint;
  camera_flags &= static_cast<uint8_t>(~(kLookPointPending | kLookPointMode));
  recentre_timer = -1.0f;
  recentre_hold = 0.0f;
}

void GameCamera::TurnTo(const Vector3& point, float duration) {
  turn_to.point = point;
  if (turn_to.mode < 2) {
    turn_to.duration = duration;
    turn_to.elapsed = 0.0f;
    turn_to.progress = 0.0f;
    turn_to.mode = 2;
  }
}

void GameCamera::StopTurnTo() {
  if (turn_to.mode >= 2) {
    turn_to.progress = 0.0f;
    turn_to.mode = 0;
  }
}

void GameCamera::AddStickInput(float x, float y) {
  input[0] += x, input[1] += y;
  camera_flags |= kInputGiven;
}

void GameCamera::AddMouseInput(float x, float y) {
  input[2] += x, input[3] += y;
  camera_flags |= kInputGiven;
}

void GameCamera::Setup(const void* record) {
  if (record == nullptr) return;
  setup_ = *static_cast<const GameCameraSetup*>(record);
  has_setup_ = true;
  current_param_ = setup_.default_param;
  if (setup_.actor != nullptr) {
    target_actor_id_ = core::AcquireActorId(setup_.actor);
    target_node_ = setup_.actor->GetRootNode();
  }
  const bool no_orbit = current_param_.U8(kCameraParamNoOrbitByte) != 0;
  const bool no_aim = current_param_.U8(kCameraParamNoAimByte) != 0;
  state_machine.Clear();
  if (!no_orbit) state_machine.AddState(kStateOrbit);
  if (!no_aim) state_machine.AddState(kStateAim);
  state_machine.AddState(kStateNone);
  if (!no_orbit && !no_aim) {
    state_machine.AddCondition(kStateOrbit, kStateAim, 1);
    state_machine.AddCondition(kStateAim, kStateOrbit, 2);
  }
  const uint32_t initial = !no_orbit ? kStateOrbit : !no_aim ? kStateAim : 3u;
  if (initial != state_machine.current()) {
    const uint32_t old = state_machine.current();
    state_machine.set_current(initial);
    PushBehaviorLayer(old, initial);
  }
}

void GameCamera::Follow(app::actor::Actor* actor) {
  target_actor_id_ = actor != nullptr ? core::AcquireActorId(actor) : 0;
  target_node_ = actor != nullptr ? actor->GetRootNode() : nullptr;
}

void GameCamera::RefreshContext() {
  if (manager_ != nullptr) context_.time_scale = manager_->time_scale();
  if (database_ == nullptr) return;
  const UserDataForSystem& settings = database_->save_data().system_data.system;
  context_.invert_flags = settings.option_a & 3u;
  context_.speed_index = std::min<uint32_t>(settings.camera_sensitivity, 4);
  context_.stick_exponent = database_->GetGameSystemParams().general.stick_response_exponent();
}

void GameCamera::RefreshTarget() {
  if (target_actor_id_ == 0) return;
  core::Entity* e = core::FindActorById(target_actor_id_);
  auto* actor = e != nullptr && e->IsA(&app::actor::Actor::kTypeTag) ? static_cast<app::actor::Actor*>(e) : nullptr;
  if (actor == nullptr) {
    target_actor_id_ = 0;
    target_node_ = nullptr;
    return;
  }
  target_node_ = actor->GetRootNode();
}

void GameCamera::ApplyRecentre() {
  if (turn_to.mode != 0 || head_ == nullptr || head_->behavior == nullptr) return;
  Vector3 d{0.0f, 0.0f, 1.0f};
  if (target_node_ != nullptr) {
    if (camera_flags & kLookPointMode) {
      const Vector3 n = Column(*target_node_->world, 3);
      const Vector3& l = look_point;
      const float dx = l.x - n.x, dz = l.z - n.z;
      const float h = std::sqrt(dx * dx + dz * dz);
      const float side = head_->behavior->side_offset;
      if (h <= kEpsilon) return;
      const float a = std::asin(side / h);
      if (std::isnan(a)) return;
      const float y = std::atan2(dx / h, dz / h) - a;
      d = l - Vector3{n.x + std::sin(y) * side, n.y + head_->behavior->height_offset, n.z + std::cos(y) * side};
      qor::math::NormalizeVector3(d);
    } else {
      d = Column(*target_node_->world, 2);
    }
  }
  head_->behavior->SetDirection(d);
}

void GameCamera::ApplyTurnTo(float step_seconds) {
  if (turn_to.mode == 0) return;
  float target_yaw, target_pitch, yaw, pitch;
  DirectionAngles(turn_to.point - pose_position, &target_yaw, &target_pitch);
  Vector3 forward{0.0f, 0.0f, -1.0f};
  qor::math::RotateByQuaternion(forward, pose_rotation);
  // The current angles are those of the view direction's opposite, as a behaviour's.
  DirectionAngles(forward, &yaw, &pitch);
  turn_to.elapsed += step_seconds;
  turn_to.progress = turn_to.elapsed < turn_to.duration ? turn_to.elapsed / turn_to.duration : 1.0f;
  float dy = target_yaw - yaw, dp = target_pitch - pitch;
  if (turn_to.mode == 2) {
    dy = WrapDifference(dy), dp = WrapDifference(dp);
    if (std::fabs(dy) < 0.001f) dy = 0.0f;
    if (std::fabs(dp) < 0.001f) dp = 0.0f;
  }
  const float y = yaw + dy * turn_to.progress, p = pitch + dp * turn_to.progress;
  const Vector3 d{std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
  for (Layer* l = head_; l != nullptr; l = l->older) {
    if (l->behavior != nullptr) l->behavior->SetDirection(d);
  }
  input[0] = input[1] = input[2] = input[3] = 0.0f;
}

void GameCamera::BlendLayers() {
  Vector3 position{0.0f, 0.0f, 0.0f};
  Quaternion rotation = qor::math::kIdentityQuaternion;
  for (Layer* l = tail_; l != nullptr; l = l->newer) {
    if (l->behavior == nullptr) continue;
    const GameCameraBehavior& b = *l->behavior;
    if (rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f) {
      rotation = b.rotation;
      position = b.position;
      continue;
    }
    const float t = std::sin(l->weight * kHalfPi);
    qor::math::QuaternionSlerp(rotation, rotation, b.rotation, t);
    position = position + (b.position - position) * t;
  }
  const float len = std::sqrt(qor::math::Dot(rotation, rotation));
  if (len < 1e-5f) {
    rotation = qor::math::kIdentityQuaternion;
  } else {
    rotation = {rotation.x / len, rotation.y / len, rotation.z / len, rotation.w / len};
  }
  pose_rotation = rotation;
  pose_position = position;
}

void GameCamera::Update(float frames) {
  const float step = frames * kFrameSeconds;
  RefreshContext();
  RefreshTarget();
  uint32_t bits = 0;
  if (camera_flags & kInputGiven) bits |= GameCameraStateMachine::kInputGiven;
  if (camera_flags & kAimRequested) bits |= GameCameraStateMachine::kAimRequested;
  state_machine.Evaluate(bits);
  param_machine.Update();
  if (recentre_timer >= 0.0f) {
    ApplyRecentre();
    recentre_timer -= step;
  }
  ApplyTurnTo(step);
  for (Layer* l = head_; l != nullptr; l = l->older) {
    GameCameraBehaviorForControl* b = l->behavior;
    if (l->hold > kEpsilon) {
      l->hold -= step;
    } else {
      l->hold = 0.0f;
      if (l == head_ && (camera_flags & kInputGiven) && b != nullptr) {
        b->stick_input[0] = input[0], b->stick_input[1] = input[1];
        b->mouse_input[0] = input[2], b->mouse_input[1] = input[3];
      }
    }
    if (b != nullptr) {
      TargetTranslation(&b->target);
      b->Update(step, context_);
      b->stick_input[0] = b->stick_input[1] = b->mouse_input[0] = b->mouse_input[1] = 0.0f;
    }
    l->weight += step * l->rate;
    if (l->weight >= 1.0f) {
      l->weight = 1.0f;
      ReleaseOlderThan(l);
      break;
    }
  }
  BlendLayers();
  qor::math::Matrix34 world;
  qor::math::Matrix34::FromRotationTranslation(world, pose_rotation, pose_position);
  qor::math::Matrix34 view_matrix;
  if (qor::math::InvertAffineMatrix34(view_matrix, world)) {
    view->view = view_matrix;
    view->view_kind = qor::gfxt::CameraView::kOwnerView;
    view->view_dirty = 1;
  }
  if (target_node_ != nullptr) {
    const qor::math::Matrix34& n = *target_node_->world;
    Vector3 p = Column(n, 3);
    p = p + Column(n, 1) * 1.3f;
    const float back = 0.0f - collision_radius;
    if (std::fabs(back) > kEpsilon) p = p + Column(n, 2) * back;
    collision_origin[0] = p.x, collision_origin[1] = p.y, collision_origin[2] = p.z;
  }
  input[0] = input[1] = input[2] = input[3] = 0.0f;
  camera_flags &= static_cast<uint8_t>(~(kFocusPointGiven | kInputGiven));
}

}  // namespace app::system
