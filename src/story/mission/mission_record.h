#pragma once
// A scenario's mission record (868 little-endian bytes, read only) and its 48-byte
// purpose entries. The views read through ParamView, so a field outside the record
// reads as zero; the mission manager keeps only records of the full size.
#include <cstdint>

#include "game_data/param_view.h"

namespace app::game::action {

class MissionPurposeView {
 public:
  static constexpr uint32_t kSize = 48;
  MissionPurposeView() = default;
  MissionPurposeView(app::system::ParamView record, uint32_t offset) : record_(record), at_(offset) {}
  explicit operator bool() const { return static_cast<bool>(record_); }

  uint32_t purpose_id() const { return U32(0); }
  uint32_t list_text_id() const { return U32(4); }
  uint32_t text_id() const { return U32(8); }
  uint32_t time_limit() const { return U32(16); }
  uint32_t severe_time() const { return U32(20); }
  uint32_t mild_time() const { return U32(24); }
  uint32_t counter_label_id() const { return U32(32); }
  uint32_t music_cue() const { return U32(36); }
  uint32_t target_id() const { return U32(40); }
  uint8_t target_kind() const { return record_.U8(at_ + 44); }
  bool area_markers_hidden() const { return record_.U8(at_ + 45) != 0; }
  // 0 plain, 1 retry, 2 hold.
  uint8_t mode() const { return record_.U8(at_ + 46); }
  bool shows_elapsed_time() const { return record_.U8(at_ + 47) != 0; }

 private:
  uint32_t U32(uint32_t field) const { return record_.U32(at_ + field); }
  app::system::ParamView record_;
  uint32_t at_ = 0;
};

class MissionRecord : public app::system::ParamView {
 public:
  static constexpr uint32_t kSize = 868;
  static constexpr uint32_t kPurposeCapacity = 16;
  static constexpr uint32_t kPurposeOffset = 88;

  MissionRecord() = default;
  explicit MissionRecord(app::system::ParamView raw) : ParamView(AtLeast(raw, kSize)) {}

  uint32_t code() const { return U32(0); }
  uint32_t save_mission_id() const { return U32(4); }
  uint32_t done_title_text_id() const { return U32(8); }
  uint32_t challenge_id() const { return U32(12); }
  uint32_t reward_id(uint32_t i) const { return i < 5 ? U32(16 + 4 * i) : 0; }
  uint32_t start_flag() const { return U32(36); }
  uint32_t done_flag() const { return U32(40); }
  uint32_t end_flag() const { return U32(44); }
  uint32_t prerequisite_flag(uint32_t i) const { return i < 4 ? U32(48 + 4 * i) : 0; }
  uint32_t karma_category() const { return U32(64); }
  uint32_t required_karma() const { return U32(68); }
  uint32_t sort_key() const { return U32(72); }
  uint32_t script_id() const { return U32(76); }
  // The stored count may say more than the record holds: at most 16 entries are read.
  uint32_t purpose_count() const {
    const uint32_t n = U16(856);
    return n < kPurposeCapacity ? n : kPurposeCapacity;
  }
  uint16_t evaluation_count() const { return U16(858); }
  uint8_t type() const { return U8(860); }
  uint8_t difficulty() const { return U8(861); }
  bool counts_for_completion() const { return U8(862) != 0; }
  bool may_progress_restricted() const { return U8(863) != 0; }
  uint8_t addon() const { return U8(864); }
  // Entry i below the purpose count, else an empty view.
  MissionPurposeView purpose(uint32_t i) const {
    return i < purpose_count() ? MissionPurposeView(*this, kPurposeOffset + MissionPurposeView::kSize * i)
                               : MissionPurposeView();
  }
  // Type 0 always progresses; others only when their record allows it while restricted.
  bool progresses_when_restricted() const { return type() == 0 || may_progress_restricted(); }
};

}  // namespace app::game::action
