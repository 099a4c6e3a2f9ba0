#pragma once
// One running copy of an effect record: its emitter state, parent and local transforms,
// particle storage, drawable body (a dynamic quad mesh or one model node per particle)
// and child instances. Instances live in the effect manager's slot table and are reached
// by handle; children are created and retired by their parent.
#include <cstdint>

#include "effects_sound/effects/effect_record.h"
#include "runtime/math/math_types.h"
#include "runtime/memory/allocator.h"

namespace qor::util {
class ThreadRandom;
}
namespace qor::gfx {
class Texture;
}
namespace qor::gfxt {
class BaseSceneGraphNode;
class DynamicMeshComponent;
class SceneGraph;
struct DynamicLightNode;
}  // namespace qor::gfxt
namespace qor::node {
class ModelNode;
}

namespace app::system {

class EffectFile;
class EffectManager;

using EffectInstanceHandle = uint32_t;

// One particle ring slot. Ages and times are hundredths of a frame.
struct Particle {
  uint8_t alive = 0;
  uint8_t constant_colour = 0;  // every colour key is exactly 255: the colour never changes
  uint8_t batch_index = 0;
  int32_t age = 0;  // -1 until the first visit
  int32_t lifetime = 0;
  float azimuth = 0.0f;
  float velocity[3] = {0, 0, 0};
  float position[3] = {0, 0, 0};
  float previous_position[3] = {0, 0, 0};
  float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float size[2] = {0, 0};
  int32_t size_mid_time = 0;
  float size_random = 1.0f;
  float scale = 1.0f;
  float rotation[3] = {0, 0, 0};
  float rotation_speed[3] = {0, 0, 0};
  float colour[4] = {1, 1, 1, 1};
  int32_t colour_mid_time = 0;
  float brightness = 1.0f;
  int32_t brightness_mid_time = 0;
  float flicker_depth = 0.0f;
  int32_t flicker_period = 2;
  int32_t texture_frame = 0;
  float uv_offset[2] = {0, 0};
  qor::gfxt::DynamicLightNode* light = nullptr;
  float light_colour[3] = {0, 0, 0};
  float light_range = 0.0f;
  float light_intensity = 0.0f;
  float light_outer_angle = 0.0f;
  float light_inner_angle = 0.0f;
  int32_t light_mid_time = 0;
};

// State flag bits.
namespace instance_flags {
inline constexpr uint32_t kOriginZero = 0x1;
inline constexpr uint32_t kLocalEulerZero = 0x2;
inline constexpr uint32_t kLocalScaleOne = 0x4;
inline constexpr uint32_t kLocalRotationChanged = 0x10;
inline constexpr uint32_t kLocalRotationRebuilt = 0x80;
inline constexpr uint32_t kParentLost = 0x400;
inline constexpr uint32_t kRecordRotationIdentity = 0x100000;
inline constexpr uint32_t kLocalRotationIdentity = 0x200000;
inline constexpr uint32_t kPreviousLocalIdentity = 0x400000;
inline constexpr uint32_t kParentRotationIdentity = 0x800000;
inline constexpr uint32_t kPreviousParentIdentity = 0x1000000;
inline constexpr uint32_t kRecordOffsetZero = 0x2000000;
inline constexpr uint32_t kRecordScaleOne = 0x8000000;
inline constexpr uint32_t kParentScaleOne = 0x10000000;
inline constexpr uint32_t kColourSet = 0x20000000;
inline constexpr uint32_t kInitial = 0x600417;
}  // namespace instance_flags

// A value truncated toward 0 and saturated to the i32 range; NaN gives 0.
int32_t SaturateToInt32(double value);

// Kind bits by particle kind 0-11 (0 for any other kind).
uint8_t KindBitsFor(int32_t particle_kind);

// Particle capacity of a record: at least 1, at most 6144.
int32_t ComputeCapacity(const EffectRecord& record);

// Parent Euler angles of a normalised rotation (the same rule as the record rotation).
void ParentEulerAngles(const float m[3][4], float e[3]);

struct Matrix33 {
  float m[9];
};

class EffectInstance {
 public:
  // Sets up a fresh instance for `effect_id` from `file` (any registered file when the id
  // is not there); false when no record has the id. Creates the body.
  bool Init(EffectManager& manager, qor::gfxt::SceneGraph* graph, EffectFile* file, uint32_t effect_id,
            qor::util::ThreadRandom* random);
  void Start();
  void Update();

  // A fresh body for the record: the capacity, the particle array, the child handles and
  // the quad mesh or model nodes.
  void CreateBody();
  // Retires every child, queues the removal of the registered scene nodes and lets go of
  // the node references.
  void Detach();
  // Frees the particle array, the child handles, the mesh and the model nodes.
  void ReleaseBody();
  // Queues a remove-light command for every particle light, newest particle first.
  void ReleaseLights();

  void SpawnChildren(uint32_t trigger, Particle* particle);

  // The particle simulation: the emission accumulator, the birth of n particles and one
  // step of every live particle.
  void UpdateEmission();
  void SpawnParticles(int32_t n);
  void UpdateParticles();
  // A point (or a direction) from emitter space to world space; `birth` honours the
  // record's flags that keep the local and parent rotation or scale out of a birth.
  void EmitterToWorld(float v[3], bool point, bool birth) const;

  // Draw preparation: this instance (when it has live particles), then its children.
  void Render();
  void PrepareDraw();
  void SetVisibleTree(uint8_t value);
  // Queues the stored render flags for the instance's mesh.
  void PostRenderFlags();
  void BuildQuads();
  void BuildTrail();
  void BuildModels();
  void SetOrigin(const float origin[3]);

  bool idle() const { return emitting == 0 && live_particles == 0 && live_children == 0; }

  EffectManager* manager = nullptr;
  qor::memory::AllocatorBase* allocator = nullptr;
  EffectFile* file = nullptr;
  const EffectRecord* record = nullptr;
  uint32_t state_flags = instance_flags::kInitial;
  float time_scale = 1.0f;
  float emission_scale = 1.0f;
  float record_scale = 1.0f;
  float local_scale_max = 1.0f;
  float parent_scale_max = 1.0f;
  qor::util::ThreadRandom* random = nullptr;
  const qor::math::Matrix34* parent_transform = nullptr;
  float parent_position[3] = {0, 0, 0};
  float parent_euler[3] = {0, 0, 0};
  float parent_scale[3] = {1, 1, 1};
  float previous_parent_position[3] = {0, 0, 0};
  Matrix33 parent_rotation{}, parent_inverse{}, previous_parent_inverse{};
  float origin[3] = {0, 0, 0};
  float local_euler[3] = {0, 0, 0};
  float local_scale[3] = {1, 1, 1};
  float previous_origin[3] = {0, 0, 0};
  Matrix33 local_rotation{}, local_inverse{}, previous_local_inverse{};
  Matrix33 record_rotation{};
  uint8_t timeline_running = 0;
  uint8_t finish_now = 0;
  uint8_t loop_start_fired = 0;
  uint8_t loop_end_fired = 0;
  uint8_t emitting = 0;
  uint8_t first_emission_pending = 0;
  uint8_t visible = 1;
  uint8_t visible_request = 1;
  uint8_t ends_by_itself = 0;
  int32_t time = 0;
  int32_t duration = 0;
  int32_t emission_interval = 0;
  int32_t last_emission_time = 0;
  qor::gfx::Texture* texture = nullptr;
  qor::gfxt::DynamicMeshComponent* mesh = nullptr;
  qor::node::ModelNode* model_nodes = nullptr;
  int32_t model_node_count = 0;
  float uv_scroll[2] = {0, 0};
  qor::gfxt::BaseSceneGraphNode** scene_nodes = nullptr;
  uint8_t* scene_node_registered = nullptr;
  int32_t scene_node_count = 0;
  Particle* particles = nullptr;
  int32_t capacity = 0;
  int32_t live_particles = 0;
  int32_t newest_particle = 0;
  float emission_accumulator = 0.0f;
  EffectInstance* parent = nullptr;
  Particle* parent_particle = nullptr;
  uint32_t child_trigger = 0;
  float inherited_velocity[3] = {0, 0, 0};
  int32_t live_children = 0;
  int32_t child_capacity = 0;
  EffectInstanceHandle* children = nullptr;
  float force_direction[3] = {0, 0, 1};
  float ground_height = 0.0f;
  uint8_t ground_height_locked = 0;
  uint8_t inherit_velocity = 0;
  uint8_t previous_invalid = 0;
  uint8_t priority = 255;
  uint8_t drawn_this_frame = 0;
  uint8_t vertex_format_bit = 0;
  uint8_t hold = 0;
  uint8_t kind_bits = 0;
  float colour[4] = {1, 1, 1, 1};
  qor::gfxt::SceneGraph* scene_graph = nullptr;
  uint8_t render_flag_a = 0;
  uint8_t render_flag_b = 0;
  uint8_t depth = 0;  // 0 for a top-level instance, parent's depth + 1 for a child
  uint32_t vertex_stream_mask = 0;

 private:
  void CreateQuadBody();
  void CreateModelBody();
  void CreateChild(uint32_t entry_index, Particle* particle);
  void Kill();
  void UpdateParentTerms();
  void UpdateLocalRotation();
  void UpdateChildren();
  // Retires every valid child and clears its handle.
  void RetireChildren();
  void ReleaseModelNodes();
  void ExpireParticle(Particle& p);
  // Queues the removal of every registered scene node (when the last particle is gone).
  void RemoveSceneNodes();
  // The texture scroll step of both builds; true when either axis scrolls.
  bool AdvanceScroll();
  void PostBounds(const float box[2][3]);
};

// The heading of the current view and its sine and cosine, refreshed by the draw pass.
struct EffectHeadingCache {
  float angle = 0.0f;
  float sine = 0.0f;
  float cosine = 1.0f;
};
EffectHeadingCache& GetEffectHeadingCache();

}  // namespace app::system
