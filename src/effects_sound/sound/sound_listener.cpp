// The layer's 3-D listener and environment sends, and the players' 3-D sources.
#include "effects_sound/sound/sound_layer.h"
#include "runtime/math/matrix_ops.h"

namespace app::system {

namespace kit = host::kit::audio;

void SoundLayer::SetListenerTransform(const qor::math::Matrix34& m) {
  listener_position_ = {m.m[0][3], m.m[1][3], m.m[2][3]};
  const kit::Vector forward{-m.m[0][2], -m.m[1][2], -m.m[2][2]};
  const kit::Vector up{-m.m[0][1], -m.m[1][1], -m.m[2][1]};
  kit::SetListenerPosition(listener_, {listener_position_.x, listener_position_.y, listener_position_.z});
  kit::SetListenerOrientation(listener_, forward, up);
  kit::UpdateListener(listener_);
}

void SoundLayer::SetListenerVector(const qor::math::Vector3& v) {
  listener_focus_ = v;
  kit::SetListenerFocusPoint(listener_, {v.x, v.y, v.z});
  kit::UpdateListener(listener_);
}

void SoundLayer::SetListenerFactors(float a, float b) {
  listener_factor_a_ = a;
  listener_factor_b_ = b;
  kit::SetListenerFactor1(listener_, a);
  kit::SetListenerFactor2(listener_, b);
  kit::UpdateListener(listener_);
}

void SoundLayer::SetEnvironmentSend(uint32_t index, float level) {
  if (index <= 1) environment_send_[index] = level;
}

void SoundPlayer::UpdateSource() {
  qor::math::Vector3 p = position_;
  if (follow_ != nullptr) qor::math::TransformPoint34InPlace(p, *follow_);
  qor::math::Matrix34 r;
  qor::math::EulerToMatrix34(r, angles_, {0, 0, 0});
  qor::math::Vector3 d{-r.m[0][2], -r.m[1][2], -r.m[2][2]};
  if (follow_ != nullptr) qor::math::Matrix34::RotateVector(d, *follow_);
  kit::SetSourcePosition(kit_source_, {p.x, p.y, p.z});
  kit::SetSourceOrientation(kit_source_, {d.x, d.y, d.z});
  kit::SetSourceVelocity(kit_source_, {0, 0, 0});
  kit::UpdateSource(kit_source_);
  if (is_3d_ && SoundLayer::Get() != nullptr) {
    SetBusSend(0, SoundLayer::Get()->EnvironmentSend(0));
    SetBusSend(1, SoundLayer::Get()->EnvironmentSend(1));
  }
}

}  // namespace app::system
