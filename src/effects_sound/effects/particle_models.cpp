// Model particles: each live, visible particle places its slot's model at the particle,
// turned by the particle kind and rotation and scaled with the emitter, registers the
// model's scene node on first sight and keeps a point or spot light.
#include <algorithm>
#include <cmath>

#include "effects_sound/effects/effect_instance.h"
#include "effects_sound/effects/effect_lights.h"
#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/effect_math.h"
#include "effects_sound/effects/effect_scene_nodes.h"
#include "runtime/math/math_types.h"
#include "scene/display/camera_view.h"
#include "scene/lights/light_sectors.h"
#include "scene/lights/local_light.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"

namespace app::system {

namespace {

constexpr float kEpsilon = effect_math::kEpsilon;

// Turns the rotation part of m about an axis on the right: the columns i and j.
void TurnColumns(qor::math::Matrix34& m, int i, int j, float angle, bool minus_first) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int r = 0; r < 3; ++r) {
    const float a = m.m[r][i], b = m.m[r][j];
    if (minus_first) {
      m.m[r][i] = c * a - s * b;
      m.m[r][j] = c * b + s * a;
    } else {
      m.m[r][i] = c * a + s * b;
      m.m[r][j] = c * b - s * a;
    }
  }
}
void TurnX(qor::math::Matrix34& m, float a) { TurnColumns(m, 1, 2, a, false); }
void TurnY(qor::math::Matrix34& m, float a) { TurnColumns(m, 0, 2, a, true); }
void TurnZ(qor::math::Matrix34& m, float a) { TurnColumns(m, 0, 1, a, false); }

// The rotation part of m times a row-major 3x3 matrix; the translation stays.
void Compose(qor::math::Matrix34& m, const float r[9]) {
  float out[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = m.m[i][0] * r[j] + m.m[i][1] * r[3 + j] + m.m[i][2] * r[6 + j];
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = out[i][j];
  }
}

bool IsUnit(const float s[3]) { return s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f; }

}  // namespace

void EffectInstance::BuildModels() {
  if (model_nodes == nullptr || particles == nullptr || capacity <= 0) return;
  const EffectRecord& r = *record;
  const bool oldest_first = (r.behaviour_flags & effect_flags::kReversedOrder) != 0;
  const bool light_track = (r.behaviour_flags & effect_flags::kLightTrack) != 0;
  const qor::gfxt::CameraView* view = manager->current_view;
  const float heading = GetEffectHeadingCache().angle;
  float camera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (view != nullptr) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) camera[i * 3 + j] = view->world.m[i][j];
    }
  }
  float scale[3] = {r.scale[0], r.scale[1], r.scale[2]};
  if (parent_transform != nullptr && (state_flags & instance_flags::kParentScaleOne) == 0) {
    for (int i = 0; i < 3; ++i) scale[i] *= parent_scale[i];
  }
  if (!IsUnit(local_scale)) {
    for (int i = 0; i < 3; ++i) scale[i] *= local_scale[i];
  }
  const bool scaled = !IsUnit(scale);
  const float instance_alpha = (state_flags & instance_flags::kColourSet) != 0 ? colour[3] : 1.0f;

  int32_t seen = 0;
  for (int32_t n = 0; n < capacity && seen < live_particles; ++n) {
    int32_t index = (oldest_first ? newest_particle + 1 + n : newest_particle - n) % capacity;
    if (index < 0) index += capacity;
    Particle& p = particles[index];
    if (p.alive == 0) continue;
    ++seen;
    if (index >= model_node_count) continue;
    if (p.colour[3] * instance_alpha <= kEpsilon) continue;
    qor::node::ModelNode& model = model_nodes[index];

    if (scene_graph != nullptr && scene_nodes != nullptr && index < scene_node_count &&
        scene_node_registered[index] == 0 && model.holder != nullptr) {
      qor::gfxt::SkeletalMeshSceneNode* node = qor::gfxt::CreateSkeletalMeshNode(nullptr);
      if (node != nullptr) {
        node->Attach(model.holder);
        qor::gfxt::PostAddNode(scene_graph, node);
        if (scene_nodes[index] != nullptr) scene_nodes[index]->ReleaseReference();
        scene_nodes[index] = node;
        scene_node_registered[index] = 1;
      }
    }

    qor::math::Matrix34 m;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m.m[i][j] = i == j ? 1.0f : 0.0f;
      m.m[i][3] = p.position[i];
    }
    switch (r.particle_kind) {
      case 0:
      case 1:
        Compose(m, p.orientation);
        break;
      case 3:
      case 5:
        TurnY(m, heading);
        break;
      case 6:
      case 7: {
        const float d[3] = {p.position[0] - p.previous_position[0], p.position[1] - p.previous_position[1],
                            p.position[2] - p.previous_position[2]};
        float a1, a2;
        effect_math::MotionAngles(d, &a1, &a2);
        TurnY(m, a2);
        TurnZ(m, a1);
        break;
      }
      default:
        Compose(m, camera);
        break;
    }
    if ((kind_bits & 32) != 0 && view != nullptr) {
      float a[2], b[2];
      effect_math::ScreenPoint(*view, p.position, b);
      effect_math::ScreenPoint(*view, p.previous_position, a);
      const float dx = b[0] - a[0], dy = b[1] - a[1];
      if (std::fabs(dx) > kEpsilon || std::fabs(dy) > kEpsilon) TurnZ(m, std::atan2(-dx, -dy));
    }
    const float* rot = p.rotation;
    if (std::fabs(rot[0]) > kEpsilon || std::fabs(rot[1]) > kEpsilon || std::fabs(rot[2]) > kEpsilon) {
      const bool pieces = r.emitter_shape == 6;
      if (pieces) TurnY(m, p.azimuth);
      TurnZ(m, rot[2]);
      TurnY(m, rot[1]);
      TurnX(m, rot[0]);
      if (pieces) TurnY(m, -p.azimuth);
    }
    if (model.players.size() != 0) {
      // The motions never run by themselves: their time follows the particle's age (in
      // hundredths of a frame), and the update below evaluates them with a step of 0.
      const float longest = qor::motion::GetLongestMotion(model.players);
      const double age = std::max(p.age, 0);
      const float time = r.timeline_mode == 2
                             ? static_cast<float>(longest * age / std::max(p.lifetime, 1))
                             : static_cast<float>(std::min(age * 0.01 / 60.0, static_cast<double>(longest)));
      for (qor::motion::BasePlayer* player : model.players) {
        player->clock.time = time;
        player->clock.ended = 1;
      }
    }
    if (scaled) {
      for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) m.m[i][c] *= scale[c];
      }
    }

    constexpr uint8_t kChanged = qor::node::TransformNode::kWorldChanged | qor::node::TransformNode::kWorldChangedSince;
    if (r.emitter_shape == 6) {
      // One piece per particle: node batchIndex takes the placement and is the only one
      // of the pieces shown; the last node record is never written.
      const int64_t pieces = static_cast<int64_t>(model.nodes.size()) - 1;
      for (int64_t i = 0; i < pieces; ++i) {
        qor::node::ControlNode& node = model.nodes[static_cast<uint32_t>(i)];
        const bool shown = i == p.batch_index;
        if (shown) {
          *node.world = m;
          node.flags |= kChanged;
        }
        qor::node::UpdateNodeMaskRecursive(&node, shown, 1);
      }
    } else {
      // The model and every node record take the placement.
      *model.world = m;
      model.flags |= kChanged;
      for (qor::node::ControlNode& node : model.nodes) {
        *node.world = m;
        node.flags |= kChanged;
      }
    }

    if (light_track) {
      const bool spot = r.light_kind == 1;
      const float direction[3] = {m.m[0][2], m.m[1][2], m.m[2][2]};
      if (p.light == nullptr) {
        qor::gfxt::LocalLight light;
        if (spot) {
          light.InitSpot(p.position, p.light_colour, p.light_intensity, p.light_range, direction,
                         p.light_outer_angle, p.light_inner_angle, false);
        } else {
          light.InitPoint(p.position, p.light_colour, p.light_intensity, p.light_range);
        }
        // An empty pool leaves the particle without a light this frame.
        p.light = qor::gfxt::AddDynamicLight(light);
      } else if (spot) {
        PostSpotLight(p.light, p.position, p.light_colour, p.light_intensity, p.light_range, direction,
                      p.light_outer_angle, p.light_inner_angle, 0);
      } else {
        PostPointLight(p.light, p.position, p.light_colour, p.light_intensity, p.light_range);
      }
    }
    model.Update(0.0f);
  }
}

}  // namespace app::system
