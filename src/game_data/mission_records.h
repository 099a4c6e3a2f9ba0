#pragma once
// Typed views of the scenario's mission records and mission-accept records, which the
// mission data hands to the database while a scenario is loaded.
#include <cstdint>

#include "game_data/param_view.h"

namespace app::system {

// A mission record: the code in its first word; byte 862 marks a mission whose
// completion counts for the main scenario's completion set.
class MissionRecordView : public ParamView {
 public:
  static constexpr uint32_t kCompletionByte = 862;
  static constexpr uint32_t kSize = 4;
  MissionRecordView() = default;
  explicit MissionRecordView(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t code() const { return U32(0); }
  bool counts_for_completion() const { return U8(kCompletionByte) != 0; }
};

// A mission-accept record: the exclusion flag id, three required flag ids (0 for
// none), two marker bytes, the stage id (0 for none) and the x, y, z position.
class MissionAcceptParam : public ParamView {
 public:
  static constexpr uint32_t kSize = 36;
  MissionAcceptParam() = default;
  explicit MissionAcceptParam(ParamView raw) : ParamView(AtLeast(raw, kSize)) {}
  uint32_t exclusion_flag() const { return U32(0); }
  uint32_t required_flag(uint32_t i) const { return i < 3 ? U32(4 + 4 * i) : 0; }
  uint8_t marker(uint32_t i) const { return i < 2 ? U8(16 + i) : 0; }
  uint32_t stage_id() const { return U32(20); }
  float position(uint32_t axis) const { return axis < 3 ? F32(24 + 4 * axis) : 0.0f; }
};

}  // namespace app::system
