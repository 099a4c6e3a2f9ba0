#include "control/manager/photo_mode_control.h"

#include <algorithm>
#include <cmath>

#include "actors/actor.h"
#include "actors/actor_services.h"
#include "control/manager/photo_filter_pass.h"
#include "effects_sound/service/effect_service.h"
#include "engine/core/engine_proxy.h"
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_operations.h"
#include "entity/move/entity_move.h"
#include "entity/move/entity_move_collision.h"
#include "game_data/database.h"
#include "platform/input_devices.h"
#include "renderer/commands/game_render_commands.h"
#include "renderer/render_settings.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "scene/display/camera_view.h"

namespace app::game::action {

namespace {

using qor::math::kPi;
using qor::math::Vector3;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kMoveRampMax = 0.3f;
constexpr float kLookRampMax = 0.5f;
constexpr float kStickDeadZone = 0.4f;

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// The engine's frame rate, truncated, which dynamic resolution budgets for; without an
// engine the renderer keeps the rate it has.
uint32_t EngineFrameRate() {
  if (const zk::EngineProxy* engine = zk::EngineProxy::Get()) {
    const float rate = engine->base_frame_rate();
    if (rate >= 1.0f) return static_cast<uint32_t>(rate);
  }
  return mirra::RenderSettings().target_frame_rate;
}

float WrapSigned(float a) {
  a = std::fmod(a, qor::math::kTwoPi);
  if (a <= -kPi) a += qor::math::kTwoPi;
  if (a > kPi) a -= qor::math::kTwoPi;
  return a;
}

// A pitch past a quarter turn is the same view turned half a turn in pitch and mirrored in
// yaw: the decomposition of a level view facing backwards gives it together with a
// half-turn roll, which the camera does not keep.
void NormalizeAngles(float& pitch, float& yaw) {
  if (std::fabs(pitch) > kPi * 0.5f) pitch = WrapSigned(pitch - kPi), yaw = WrapSigned(kPi - yaw);
}

}  // namespace

PhotoFilterConstants& PhotoFilter() {
  static PhotoFilterConstants constants;
  return constants;
}

const zk::TypeTag CameraEntity::kTypeTag{"app::game::action::CameraEntity"};

CameraEntity::CameraEntity(PhotoCamera* owner) : core::Entity(kName, false), camera(owner) {
  if (!app::actor::AttachEntityMove(this)) return;
  auto* fresh = static_cast<core::EntityMove*>(move);
  // The camera flies: neither gravity nor a gravity area pulls it down.
  fresh->config_flags |= core::EntityMove::kGravityWithoutFactor;
  fresh->no_gravity = 1;
  core::EntityMoveCollision* collision = fresh->CreateMoveCollision();
  if (collision == nullptr) return;
  core::TerrainCollisionWorker& worker = collision->worker;
  worker.ground_mask = kGroundMask;
  worker.wall_mask = kWallMask;
  worker.exclude_mask = kExcludeMask;
  worker.radius = kSphereRadius;
  worker.height = 0.0f;
  worker.skin = 0.0f;
  // Never grounded: a grounded body would be held to the ground while it moves.
  collision->no_ground = 1;
}

void CameraEntity::UpdateCameraMatrix() {
  if (camera == nullptr) return;
  qor::math::Matrix34 w = *control_node.world;
  qor::math::RotateBasisAboutLocalZ(w, roll);
  w.m[1][3] += kPhotoEyeHeight;
  camera->world = w;
  camera->UpdateView();
}

void PhotoCamera::UpdateView() {
  qor::math::Matrix34 v;
  if (qor::math::InvertAffineMatrix34(v, world)) {
    view->view = v;
    view->view_kind = qor::gfxt::CameraView::kOwnerView;
    view->view_dirty = 1;
  }
  view->Update();
}

PhotoModeControl::PhotoModeControl(core::CameraManager* cameras, const app::system::Database* database)
    : pad_(qor::system::GetInputDevice(0)),
      mouse_(qor::system::GetMouseState(0)),
      keyboard_(qor::system::GetKeyboardState()),
      cameras_(cameras),
      database_(database) {
  if (database_ != nullptr) {
    if (const app::system::ParamView p = database_->GetCameraParam(kParamId)) {
      for (uint32_t i = 0; i < 5; ++i) {
        stick_gain_[i] = p.F32(48 + 4 * i);
        mouse_gain_[i] = p.F32(68 + 4 * i);
      }
      min_pitch_ = p.F32(20), max_pitch_ = p.F32(24);
      stick_pitch_rate_ = p.F32(28), stick_yaw_rate_ = p.F32(32);
      mouse_yaw_rate_ = p.F32(40), mouse_pitch_rate_ = p.F32(44);
    }
  }
  ResetPhotoButtons();
  camera_ = core::Camera::New<PhotoCamera>(nullptr);
  camera_->world = qor::math::IdentityMatrix34();
  if (cameras_ != nullptr) {
    cameras_->AddCamera(kCameraSlot, camera_, false);
    // The entity's collision keeps the camera out of walls: no pull-in of its own.
    cameras_->SetCameraCollisionRadius(kCameraSlot, 0.0f);
    cameras_->SetCameraPaused(kCameraSlot, false);
  }
  camera_->StartTransition(0.0f);
  entity_ = new CameraEntity(camera_);
  zk::Layer* layer = zk::FindLayer(zk::MakeName("GamePlayable"));
  if (layer == nullptr) layer = zk::FindLayer(zk::MakeName("ActionRoot"));  // the game world's own layer
  if (layer == nullptr) layer = zk::GetGameLayer();
  if (layer != nullptr) layer->AddObject(entity_);
  mirra::SetPhotoFilterHook(&RunPhotoFilterPass);
  ResolvePhotoFilters();
}

PhotoModeControl::~PhotoModeControl() {
  mirra::SetPhotoFilterHook(nullptr);
  ReleasePhotoFilterBuffer();
  // An entity in a layer goes with the engine's release queue; one outside is ours.
  const bool queued = entity_->layer() != nullptr && zk::EngineLayer::Get() != nullptr;
  entity_->camera = nullptr;
  entity_->Detach();
  if (!queued) delete entity_;
  entity_ = nullptr;
  if (cameras_ != nullptr && cameras_->GetCamera(kCameraSlot) == camera_) cameras_->RemoveCamera(kCameraSlot);
  core::Camera::Delete(camera_);
}

qor::math::Vector3 PhotoModeControl::position() const {
  const float* p = entity_->control_node.position;
  return {p[0], p[1], p[2]};
}

void PhotoModeControl::ResetPhotoButtons() {
  if (database_ != nullptr) {
    ResetPhotoButtons(database_->save_data().system_data.system);
  } else {
    const app::system::UserDataForSystem defaults;
    ResetPhotoButtons(defaults);
  }
}

void PhotoModeControl::ResetPhotoButtons(const app::system::UserDataForSystem& config) {
  using app::system::Database;
  for (uint32_t i = 0; i < kButtonCount; ++i) {
    buttons_[i].key_code = config.photo_keys[Database::kKeyDeviceKeyboard][i];
    buttons_[i].mouse_mask = config.photo_keys[Database::kKeyDeviceMouse][i];
    buttons_[i].pad_mask = i >= 8 ? config.photo_keys[Database::kKeyDevicePad][i] : 0;
  }
}

void PhotoModeControl::SetHeroPosition(const float* position) {
  has_hero_ = position != nullptr;
  if (has_hero_) std::copy(position, position + 3, hero_);
}

PhotoModeControl::Input PhotoModeControl::ReadPhotoInput() const {
  Input in;
  const uint32_t pad_word = pad_ != nullptr ? pad_->buttons() : 0;
  const uint32_t mouse_word = mouse_ != nullptr ? mouse_->buttons() : 0;
  for (uint32_t i = 0; i < kButtonCount; ++i) {
    const Button& b = buttons_[i];
    const bool held = (b.pad_mask & pad_word) != 0 || (b.mouse_mask & mouse_word) != 0 ||
                      (b.key_code != 0 && keyboard_ != nullptr && keyboard_->IsHeld(b.key_code & 0xFFFFu));
    if (held) in.held |= 1u << i;
  }
  const qor::system::PadRawState s = pad_ != nullptr ? pad_->sticks() : qor::system::PadRawState{};
  in.move = {s.left_x, 0.0f, -s.left_y};
  if (std::hypot(in.move.x, in.move.z) < kStickDeadZone) in.move.x = in.move.z = 0.0f;
  const auto held = [&](uint32_t i) { return (in.held & (1u << i)) != 0; };
  if (held(0)) in.move.z = -1.0f;
  else if (held(1)) in.move.z = 1.0f;
  if (held(2)) in.move.x = -1.0f;
  else if (held(3)) in.move.x = 1.0f;
  if (held(8)) in.move.y += 1.0f;
  if (held(9)) in.move.y -= 1.0f;
  in.look[0] = -s.right_x, in.look[1] = s.right_y;
  if (std::hypot(in.look[0], in.look[1]) < kStickDeadZone) in.look[0] = in.look[1] = 0.0f;
  if (held(4)) in.look[1] = 1.0f;
  else if (held(5)) in.look[1] = -1.0f;
  if (held(6)) in.look[0] = 1.0f;
  else if (held(7)) in.look[0] = -1.0f;
  if (mouse_ != nullptr) {
    const int32_t dx = mouse_->x() - mouse_->reference_x(), dy = mouse_->y() - mouse_->reference_y();
    if (dx != 0 || dy != 0) in.mouse[0] = static_cast<float>(-dx), in.mouse[1] = static_cast<float>(-dy);
  }
  return in;
}

void PhotoModeControl::PlaceEntity(const Vector3& position, bool warp) {
  const float at[3] = {position.x, position.y, position.z};
  auto* move = static_cast<core::EntityMove*>(entity_->move);
  if (warp && move != nullptr) {
    move->SetPosition(at, false);
  } else {
    core::SetActorPosition(entity_, at);
  }
  core::SetActorEulerAngles(entity_, pitch_, yaw_, 0.0f);
  if (move == nullptr) entity_->RefreshAll();
}

void PhotoModeControl::ResetPostProcess() {
  post_ = mirra::PostProcessParameters{};
  post_.flags |= 0xFFu;
  post_.depth_of_field.values[0] = 10.0f;
  post_.depth_of_field.values[1] = 5.0f;
  post_.depth_of_field.values[2] = 22.0f;
}

void PhotoModeControl::Enter() {
  ResetPhotoButtons();
  entry_position_ = {0.0f, 0.0f, 0.0f};
  entry_angles_[0] = entry_angles_[1] = entry_angles_[2] = 0.0f;
  const core::CameraViewRecord* record = cameras_ != nullptr ? cameras_->GetViewCamera(0) : nullptr;
  if (record != nullptr) {
    const auto& r = record->camera.world.m;
    entry_position_ = {r[0][3], r[1][3] - kEyeHeight, r[2][3]};
    const float h = std::sqrt(r[0][0] * r[0][0] + r[1][0] * r[1][0]);
    if (h > 1.9073486e-6f) {
      entry_angles_[0] = std::atan2(r[2][1], r[2][2]);
      entry_angles_[1] = std::atan2(-r[2][0], h);
      entry_angles_[2] = std::atan2(r[1][0], r[0][0]);
    } else {
      entry_angles_[0] = std::atan2(-r[1][2], r[1][1]);
      entry_angles_[1] = std::atan2(-r[2][0], h);
    }
    // The reset returns to this pose as it is: upright, as the flight's first step makes it.
    NormalizeAngles(entry_angles_[0], entry_angles_[1]);
  }
  pitch_ = entry_angles_[0], yaw_ = entry_angles_[1];
  entity_->roll = 0.0f;
  PlaceEntity(entry_position_, true);
  entity_->RefreshFigure();
  entity_->RemoveDisableFlags(core::kReasonNotActivated);
  focus_base_ = -1.7658076f;
  if (has_hero_) {
    focus_base_ = std::sqrt((hero_[0] - entry_position_.x) * (hero_[0] - entry_position_.x) +
                            (hero_[1] - entry_position_.y) * (hero_[1] - entry_position_.y) +
                            (hero_[2] - entry_position_.z) * (hero_[2] - entry_position_.z)) -
                  5.0f;
  }
  focus_distance_ = focus_base_;
  focus_set_ = 0;
  ResetPostProcess();
  exposure_base_ = post_.exposure.exposure_value;
  SetPhotoFieldOfView(0.5f);
  exposure_ = std::clamp(exposure_base_, 0.4f, 2.0f);
  // The slot takes no animation: photo mode sets its parameters directly.
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->CreatePostProcessMotion(kPostProcessSlot, nullptr, 0, 0);
  PhotoFilter() = PhotoFilterConstants{};
  mirra::SetPhotoModeFrameFlag(1);
  // Dynamic resolution is off while photo mode runs; leaving gives back the switch. The
  // renderer's settings change only at the hand-over, so reading them here races nothing.
  saved_dynamic_resolution_ = mirra::RenderSettings().dynamic_resolution_enabled;
  mirra::SetDynamicResolution(0, EngineFrameRate());
  if (cameras_ != nullptr) {
    cameras_->PushViewCamera(0);
    cameras_->SetViewCamera(0, kCameraSlot, 0.0f, 0);
  }
  std::fill(std::begin(move_ramp_), std::end(move_ramp_), 0.0f);
  std::fill(std::begin(look_ramp_), std::end(look_ramp_), 0.0f);
  state_ = kActive;
}

void PhotoModeControl::Active(float dt) {
  const Input in = ReadPhotoInput();
  const bool resetting = (in.held & (1u << 10)) != 0;
  // The reset's "cancel" sound plays once per hold: played each held tick it would
  // restart sixty times a second.
  if (resetting && !resetting_) {
    if (app::system::EffectService* effects = app::actor::GetActorEffectService()) {
      app::system::EffectHandle handle;
      effects->PlaySound2D(handle, 0, kCancelSoundId);
    }
  }
  resetting_ = resetting;
  if (resetting) {
    pitch_ = entry_angles_[0], yaw_ = entry_angles_[1];
    PlaceEntity(entry_position_, true);
  } else {
    Fly(in, dt);
  }
  // Every active tick: the defaults with the focus and the exposure of the menu.
  ResetPostProcess();
  post_.depth_of_field.enabled = focus_set_;
  post_.depth_of_field.values[3] = focus_distance_;
  post_.exposure.exposure_mode = 1;  // a fixed value
  post_.exposure.exposure_value = exposure_;
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->SetPostProcessMotionParameters(kPostProcessSlot, &post_);
}

void PhotoModeControl::Fly(const Input& in, float dt) {
  const float axes[3] = {in.move.x, in.move.y, in.move.z};
  Vector3 local{0.0f, 0.0f, 0.0f};
  float* out[3] = {&local.x, &local.y, &local.z};
  for (uint32_t a = 0; a < 3; ++a) {
    move_ramp_[a] = std::clamp(move_ramp_[a] + (axes[a] != 0.0f ? dt : -2.0f * dt), 0.0f, kMoveRampMax);
    const float ramp = move_ramp_[a] / kMoveRampMax;
    *out[a] = axes[a] * axes[a] * 6.0f * dt * Sign(axes[a]) * ramp * ramp;
  }
  for (uint32_t a = 0; a < 2; ++a) {
    look_ramp_[a] = std::clamp(look_ramp_[a] + (in.look[a] != 0.0f ? dt : -2.0f * dt), 0.0f, kLookRampMax);
  }
  qor::math::Quaternion q;
  qor::math::EulerToQuaternion(q, pitch_, yaw_, 0.0f);
  qor::math::RotateByQuaternion(local, q);
  NormalizeAngles(pitch_, yaw_);
  uint32_t speed = 2, invert = 0;
  if (database_ != nullptr) {
    const app::system::UserDataForSystem& u = database_->save_data().system_data.system;
    speed = std::min<uint32_t>(u.camera_sensitivity, 4);
    invert = u.option_a & 3u;
  }
  const float invert_x = (invert & 1u) ? -1.0f : 1.0f, invert_y = (invert & 2u) ? -1.0f : 1.0f;
  const float ry = 2.0f * look_ramp_[1], rx = 2.0f * look_ramp_[0];
  pitch_ += (ry * ry * Sign(in.look[1]) * stick_gain_[speed] * in.look[1] * in.look[1] * stick_pitch_rate_ +
             mouse_gain_[speed] * (in.mouse[1] / 540.0f) * mouse_pitch_rate_) *
            invert_y;
  yaw_ += (rx * rx * Sign(in.look[0]) * stick_gain_[speed] * in.look[0] * in.look[0] * stick_yaw_rate_ +
           mouse_gain_[speed] * (in.mouse[0] / 960.0f) * mouse_yaw_rate_) *
          invert_x;
  pitch_ = std::clamp(pitch_, min_pitch_, max_pitch_);
  // From where the collision left the entity: what stopped it last frame stops it again.
  const Vector3 old = position();
  const Vector3 e = entry_position_;
  const Vector3 next{std::clamp(old.x + local.x, e.x - kBoxHalfSize, e.x + kBoxHalfSize),
                     std::clamp(old.y + local.y, e.y - kBoxHalfSize, e.y + kBoxHalfSize),
                     std::clamp(old.z + local.z, e.z - kBoxHalfSize, e.z + kBoxHalfSize)};
  pitch_ = WrapSigned(pitch_), yaw_ = WrapSigned(yaw_);
  PlaceEntity(next, false);
}

void PhotoModeControl::Leave() {
  if (cameras_ != nullptr) {
    const uint32_t previous = cameras_->PopViewCamera(0);
    if (cameras_->GetCamera(previous) != nullptr) cameras_->SetViewCamera(0, previous, 0.0f, 0);
    else cameras_->ClearViewCamera(0);
  }
  entity_->AddDisableFlags(core::kReasonNotActivated);
  mirra::SetPhotoModeFrameFlag(0);
  mirra::SetDynamicResolution(saved_dynamic_resolution_, EngineFrameRate());
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->DestroyPostProcessMotion(kPostProcessSlot);
  // The intermediate buffer belongs to the rendering thread's pass, which may still run
  // the last photo frame; it is kept until the block goes.
  state_ = kOff;
}

void PhotoModeControl::Update(bool requested, float dt) {
  switch (state_) {
    case kOff:
      if (requested) state_ = kEntering;
      return;
    case kEntering:
      Enter();
      [[fallthrough]];
    case kActive:
      Active(dt);
      if (requested) return;
      state_ = kLeaving;
      [[fallthrough]];
    case kLeaving:
      Leave();
      if (requested) state_ = kEntering;
      return;
    default:
      return;
  }
}

void PhotoModeControl::SetPhotoFieldOfView(float v) {
  field_of_view_ = (2.0f * (v - 0.5f) * 20.0f + 45.0f) * kDegrees;
  qor::gfxt::CameraView& view = *camera_->view;
  view.projection_params[0] = field_of_view_;
  view.projection_params[1] = field_of_view_ * view.aspect;
  view.projection_dirty = 1;
}

void PhotoModeControl::SetPhotoRoll(float v) { entity_->roll = 2.0f * (v - 0.5f) * kPi * 0.5f; }

void PhotoModeControl::SetPhotoFocus(float v) {
  focus_distance_ = focus_base_ + 2.0f * (v - 0.5f) * 32.0f;
  focus_set_ = v != 0.5f ? 1 : 0;
}

void PhotoModeControl::SetPhotoExposure(float v) {
  exposure_ = std::clamp((v - 0.5f) * 1.75f + exposure_base_, 0.4f, 2.0f);
}

}  // namespace app::game::action
