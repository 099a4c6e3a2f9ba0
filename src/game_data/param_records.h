#pragma once
// Typed views of the parameter records callers read. Each view is made from a raw
// record and stays empty unless the record holds every field the view reads, so a
// short record answers null instead of reading past its end.
#include <cstdint>

#include "game_data/param_view.h"

namespace app::system {

// "stage_base_param": the stage origin, zone extents, streaming distances and chunk grid.
class StageBaseParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 0x27;
  StageBaseParam() = default;
  explicit StageBaseParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  // Stage origin x, height and z.
  int16_t x() const { return I16(0x00); }
  int16_t y() const { return I16(0x02); }
  int16_t z() const { return I16(0x04); }
  uint16_t zone_extent(uint32_t axis) const { return axis < 3 ? U16(0x06 + 2 * axis) : 0; }
  // Streaming distance i (0-5, largest first); 0 stands for 1000000.
  uint32_t streaming_distance(uint32_t i) const {
    if (i >= 6) return 0;
    const uint16_t d = U16(0x0c + 2 * i);
    return d == 0 ? 1000000u : d;
  }
  uint16_t chunk_size(uint32_t axis) const { return axis < 3 ? U16(0x18 + 2 * axis) : 0; }
  int16_t environment_value() const { return I16(0x1e); }
  uint8_t chunk_count(uint32_t axis) const { return axis < 3 ? U8(0x20 + axis) : 0; }
  uint8_t terrain_cells(uint32_t axis) const { return axis < 3 ? U8(0x23 + axis) : 0; }
  bool ocean() const { return U8(0x26) != 0; }
  // Option bits, a byte of our own after the fields above (0 for a record without it).
  static constexpr uint8_t kRecoveryOption = 0x1;  // a fallen player is set down here
  uint8_t options() const { return U8(0x27); }
};

// "camera_target_param": a word, the target id, a point and the target type.
class CameraTargetParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 24;
  CameraTargetParam() = default;
  explicit CameraTargetParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t word() const { return U32(0); }
  uint32_t target_id() const { return U32(4); }
  float point(uint32_t axis) const { return axis < 3 ? F32(8 + 4 * axis) : 0.0f; }
  uint8_t type() const { return U8(20); }
};

// "accessory_ability_param": values A, B, C, the slot kind and four usable-in-form flags.
class AccessoryAbilityParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 17;
  AccessoryAbilityParam() = default;
  explicit AccessoryAbilityParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t value(uint32_t i) const { return i < 3 ? U32(4 * i) : 0; }
  uint8_t slot_kind() const { return U8(12); }
  bool usable_in_form(uint32_t form) const { return form < 4 && U8(13 + form) != 0; }
};

// "tutorial_param": title and body text ids, two image ids and the open flag.
class TutorialParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 17;
  TutorialParam() = default;
  explicit TutorialParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t title_id() const { return U32(0); }
  uint32_t body_id() const { return U32(4); }
  uint32_t image_id(uint32_t i) const { return i < 2 ? U32(8 + 4 * i) : 0; }
  bool open() const { return U8(16) != 0; }
};

// "item_param": name and description text ids, the category bit, attribute bits, the
// maximum count held, the group byte and the variant byte. Only the name is required;
// a shorter record reads the missing fields as zero.
class ItemParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 4;
  static constexpr uint32_t kFullSize = 20;
  ItemParam() = default;
  explicit ItemParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t name_id() const { return U32(0); }
  uint32_t description_id() const { return U32(4); }
  uint32_t category() const { return U32(8); }
  uint32_t attributes() const { return U32(12); }
  uint16_t max_count() const { return U16(16); }
  uint8_t group() const { return U8(18); }
  uint8_t variant() const { return U8(19); }
};

// A character form's record: an array of f32 fields counted from 0.
class CharacterFormParams : public ParamView {
 public:
  static constexpr uint32_t kFieldCount = 52;
  static constexpr uint32_t kSize = kFieldCount * 4;
  CharacterFormParams() = default;
  explicit CharacterFormParams(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  float field(uint32_t i) const { return F32(uint64_t{i} * 4); }
  float body_height() const { return field(0); }
  float body_radius() const { return field(1); }
  float default_gravity_scale() const { return field(3); }
};

// The first record of "game_system_param": f32 values from byte 0 (value 0 is the
// gravity), then the alert and visibility fields from byte 180 to 196.
class GameSystemParamRecord : public ParamView {
 public:
  static constexpr uint32_t kSize = 197;
  static constexpr uint32_t kValueCount = 45;     // the f32 values before byte 180
  static constexpr uint32_t kShakeEntryCount = 8;  // 12-byte entries from value 12 to 37
  GameSystemParamRecord() = default;
  explicit GameSystemParamRecord(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}

  float value(uint32_t i) const { return i < kValueCount ? F32(uint64_t{i} * 4) : 0.0f; }
  float gravity() const { return value(0); }
  // Shake amplitude of pattern 0 or 1 for preset 0-4; 0 otherwise.
  float shake_amplitude(uint32_t pattern, uint32_t preset) const {
    return pattern < 2 && preset < 5 ? value(2 + 5 * pattern + preset) : 0.0f;
  }
  struct ShakeEntry {
    float amplitude;
    float radius;
    uint16_t duration;
    uint16_t priority;
  };
  ShakeEntry shake_entry(uint32_t i) const {
    if (i >= kShakeEntryCount) return {};
    const uint64_t at = 48 + uint64_t{i} * 12;
    return {F32(at), F32(at + 4), U16(at + 8), U16(at + 10)};
  }
  float camera_construction_value() const { return value(38); }
  float stick_response_exponent() const { return value(39); }
  float default_aim_distance() const { return value(40); }
  float camera_collision_radius() const { return value(41); }
  // Value 42 is a field of our own: the factor by which the characters' controllers let a
  // raised player priority decay (per frame second x 60). A record that leaves it 0 or
  // gives a negative factor decays at the rate 1.
  float player_priority_decay() const {
    const float v = value(42);
    return v > 0.0f ? v : 1.0f;
  }

  uint16_t alert_threshold() const { return U16(180); }
  uint16_t noise_alert() const { return U16(182); }
  uint16_t dead_ally_alert() const { return U16(184); }
  uint16_t alerted_ally_alert() const { return U16(186); }
  // Visibility percentage by movement 0-2.
  uint16_t visibility(uint32_t movement) const { return movement < 3 ? U16(188 + 2 * movement) : 0; }
  // The sneaking sight reduction percentage is one byte: byte 195 starts the alert bands.
  uint8_t sneaking_sight_reduction() const { return U8(194); }
  uint8_t alert_band(uint32_t i) const { return i < 2 ? U8(195 + i) : 0; }
  // 1 - reduction / 100: the factor the sight range is multiplied by while sneaking.
  float sneaking_sight_factor() const { return 1.0f - static_cast<float>(sneaking_sight_reduction()) / 100.0f; }
};

// The second record of "game_system_param": its first u16 is the special-gauge units
// per level.
class GameSystemGaugeRecord : public ParamView {
 public:
  static constexpr uint32_t kSize = 2;
  GameSystemGaugeRecord() = default;
  explicit GameSystemGaugeRecord(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint16_t units_per_level() const { return U16(0); }
};

// The record of key 3 of "game_system_param" (our own layout): the damage reactions'
// blow thresholds and down time, seven f32 in this order. A table without it reads 0.
class GameSystemBlowRecord : public ParamView {
 public:
  static constexpr uint32_t kKey = 3;
  static constexpr uint32_t kSize = 28;
  GameSystemBlowRecord() = default;
  explicit GameSystemBlowRecord(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  float min_wall_speed() const { return F32(0); }         // speed into a wall that ends a blow
  float max_wall_pitch() const { return F32(4); }         // largest flight pitch of a wall hit
  float wall_incidence_cos() const { return F32(8); }     // cosine of the largest incidence angle
  float steep_wall_tan_squared() const { return F32(12); }  // squared tangent of the steepest wall
  float min_bounce_speed() const { return F32(16); }      // landing speed above which it bounces
  float bounce_angle_cos() const { return F32(20); }      // cosine of the landing angle of a bounce
  float down_time_ms() const { return F32(24); }
};

// The record of key 5 of "game_system_param" (our own layout): three stage ids of
// "stage_base_param", the two special base stages whose fall limit the player's step
// watches and the default base record it recovers to. A table without it reads 0 (none).
class GameSystemBaseStageRecord : public ParamView {
 public:
  static constexpr uint32_t kKey = 5;
  static constexpr uint32_t kSize = 12;
  GameSystemBaseStageRecord() = default;
  explicit GameSystemBaseStageRecord(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t special_stage(uint32_t i) const { return i < 2 ? U32(4 * i) : 0; }
  uint32_t default_stage() const { return U32(8); }
  // `stage_id` (not 0) is one of the two special base stages.
  bool IsSpecialStage(uint32_t stage_id) const {
    return stage_id != 0 && (stage_id == special_stage(0) || stage_id == special_stage(1));
  }
};

struct GameSystemParams {
  GameSystemParamRecord general;
  GameSystemGaugeRecord gauge;
  GameSystemBlowRecord blow;
  GameSystemBaseStageRecord base_stages;
};

}  // namespace app::system
