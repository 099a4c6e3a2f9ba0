#pragma once
// The 672-byte effect record of an effect file and its child entries. Records are copied
// out of the file image as they are (little-endian), so the layout is exact.
#include <cstddef>
#include <cstdint>

namespace app::system {

struct EffectChildEntry {
  uint32_t trigger;    // ChildTrigger; 0 unused
  uint32_t effect_id;  // 0xFFFFFFFF none; looked up in the same file
  uint8_t inherit_velocity;
  uint8_t unused[3];
};
static_assert(sizeof(EffectChildEntry) == 12);

// When a child instance is created.
enum ChildTrigger : uint32_t {
  kChildUnused = 0,
  kChildOnStart = 1,
  kChildOnEmissionEnd = 2,
  kChildOnParticleBirth = 3,
  kChildOnParticleDeath = 4,
  kChildOnLoopStart = 5,
  kChildOnLoopEnd = 6,
};

inline constexpr uint32_t kNoEffectId = 0xFFFFFFFFu;
inline constexpr uint32_t kEffectChildEntries = 8;

struct EffectRecord {
  uint32_t id;
  uint32_t behaviour_flags;
  float offset[3];
  float rotation[3];  // Euler angles, radians
  float scale[3];
  uint32_t wrap_axes;
  float wrap_half_extents[3];
  int32_t emitter_shape;
  float emitter_radii[3];
  float emitter_inner_ratio;
  float emission_rate;
  float emission_rate_random;
  int32_t start_delay;
  float start_delay_random;
  int32_t duration;
  float duration_random;
  int32_t emission_interval;  // minus one: emissions every interval + 1 frames
  float emission_interval_random;
  float direction_angle_a;
  float direction_angle_b;
  float spread_min;
  float spread_max;
  float speed;
  float speed_random;
  float drag;
  float wind;
  int32_t jitter_mode;
  float jitter_amplitude;
  float vortex_speed;
  float vortex_centre[3];
  float vortex_axis[3];
  float attractor_strength;
  float attractor_point[3];
  int32_t homing_start;
  float homing_target[3];
  float gravity_scale;
  int32_t ground_contact;
  float bounce_restitution;
  int32_t lifetime;
  float lifetime_random;
  float inherit_motion;
  float size_start[2];
  float size_middle[2];
  float size_end[2];
  float size_middle_time;
  float size_random;
  float start_rotation[3];
  float start_rotation_random[3];
  float rotation_speed[3];
  float rotation_speed_random[3];
  uint8_t unused_316[8];
  int32_t particle_kind;  // 0-11
  float colour_start[4];
  float colour_middle[4];
  float colour_end[4];
  float colour_middle_time;
  float flicker_depth;
  float flicker_depth_random;
  int32_t flicker_period;
  float flicker_period_random;
  float brightness[3];
  float brightness_middle_time;
  float material_parameter;
  int32_t light_kind;
  float light_colour_start[3];
  float light_colour_middle[3];
  float light_colour_end[3];
  float light_range[3];
  float light_intensity[3];
  float spot_outer[3];
  float spot_inner[3];
  float light_middle_time;
  int32_t render_kind;  // 0 quad emitter, 1 model emitter, other: no body
  uint32_t shader_id;
  int32_t texture_index;  // -1 none
  int32_t grid_columns;
  int32_t grid_rows;
  int32_t address_u;
  int32_t address_v;
  float scroll_speed[2];
  int32_t texcoord_table;  // quads: table 0 or 1; trails: texture repeat count
  int32_t primitive_mode;  // 3 triangle list, 4 and 8 quad list
  int32_t model_index;     // -1 none
  int32_t motion_index;    // -1 none
  int32_t timeline_mode;   // 0 plain, 1 loop segment, 2 lifetime not from motions
  int16_t loop_start;
  int16_t loop_end;
  uint8_t unused_568[4];
  EffectChildEntry children[kEffectChildEntries];
  uint8_t unused_668[4];
};
static_assert(sizeof(EffectRecord) == 672);
static_assert(offsetof(EffectRecord, wrap_axes) == 44);
static_assert(offsetof(EffectRecord, emission_rate) == 80);
static_assert(offsetof(EffectRecord, start_delay) == 88);
static_assert(offsetof(EffectRecord, duration) == 96);
static_assert(offsetof(EffectRecord, emission_interval) == 104);
static_assert(offsetof(EffectRecord, vortex_centre) == 156);
static_assert(offsetof(EffectRecord, homing_start) == 196);
static_assert(offsetof(EffectRecord, lifetime) == 224);
static_assert(offsetof(EffectRecord, size_start) == 236);
static_assert(offsetof(EffectRecord, rotation_speed_random) == 304);
static_assert(offsetof(EffectRecord, particle_kind) == 324);
static_assert(offsetof(EffectRecord, brightness) == 396);
static_assert(offsetof(EffectRecord, material_parameter) == 412);
static_assert(offsetof(EffectRecord, light_middle_time) == 504);
static_assert(offsetof(EffectRecord, render_kind) == 508);
static_assert(offsetof(EffectRecord, texture_index) == 516);
static_assert(offsetof(EffectRecord, primitive_mode) == 548);
static_assert(offsetof(EffectRecord, model_index) == 552);
static_assert(offsetof(EffectRecord, timeline_mode) == 560);
static_assert(offsetof(EffectRecord, loop_start) == 564);
static_assert(offsetof(EffectRecord, children) == 572);

// Behaviour flag bits (the record's word at offset 4).
namespace effect_flags {
inline constexpr uint32_t kDrag = 1u << 10;
inline constexpr uint32_t kWind = 1u << 11;
inline constexpr uint32_t kJitter = 1u << 12;
inline constexpr uint32_t kVortex = 1u << 13;
inline constexpr uint32_t kAttractor = 1u << 14;
inline constexpr uint32_t kHoming = 1u << 15;
inline constexpr uint32_t kGravity = 1u << 16;
inline constexpr uint32_t kGroundBounce = 1u << 17;
inline constexpr uint32_t kNoBirthRotation = 1u << 18;
inline constexpr uint32_t kNoBirthScale = 1u << 19;
inline constexpr uint32_t kEmitterSpace = 1u << 20;
inline constexpr uint32_t kRandomRotationX = 1u << 22;
inline constexpr uint32_t kRandomRotationY = 1u << 23;
inline constexpr uint32_t kRandomRotationZ = 1u << 24;
inline constexpr uint32_t kRandomSpinSign = 1u << 25;
inline constexpr uint32_t kRandomFrame = 1u << 26;
inline constexpr uint32_t kReversedOrder = 1u << 27;
inline constexpr uint32_t kLightTrack = 1u << 29;
inline constexpr uint32_t kWrap = 1u << 30;
}  // namespace effect_flags

}  // namespace app::system
