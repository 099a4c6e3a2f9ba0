#include "behaviours/bosses/boss_points.h"

#include <cmath>

#include "behaviours/behavior_support.h"
#include "runtime/math/matrix_ops.h"

namespace app::actor::behaviors {

void BoneOffsetPoint(Actor* actor, uint32_t bone_key, const float offset[3], float out[3]) {
  qor::node::ControlNode* node = nullptr;
  if (bone_key != 0 && bone_key != kRootBoneKey && actor->figure != nullptr) node = actor->FindBoneNode(bone_key);
  const qor::math::Matrix34& m = node != nullptr ? *node->world : *actor->control_node.world;
  qor::math::Vector3 p{offset[0], offset[1], offset[2]};
  qor::math::TransformPoint34InPlace(p, m);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

void AimPitchYaw(const float d[3], float* pitch, float* yaw) {
  if (std::fabs(d[0]) <= kTiny && std::fabs(d[2]) <= kTiny) {
    *yaw = 0.0f;
    *pitch = d[1] >= 0.0f ? -qor::math::kPi / 2 : qor::math::kPi / 2;
    return;
  }
  *yaw = std::atan2(d[0], d[2]);
  *pitch = -std::atan2(d[1], std::cos(-*yaw) * d[2] - std::sin(-*yaw) * d[0]);
}

}  // namespace app::actor::behaviors
