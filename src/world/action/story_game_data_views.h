#pragma once
// What the game data manager reads of the story's missions and karma through the story
// services: the mission banners' texts, the tracked mission, a ranked mission's
// evaluation and the karma announcements.
#include <cstdint>

namespace app::game::action {

// What the head-up display's mission banners show of one mission: its kind byte, its name,
// its three captions (chosen by the kind: started, completed or evaluated, failed or
// unranked) and the texts of its first, its current and one named purpose, as message ids
// (0: none).
struct MissionNoticeView {
  uint8_t kind = 0;
  uint32_t name_id = 0;
  uint32_t caption_ids[3] = {};
  uint32_t first_purpose_id = 0;
  uint32_t current_purpose_id = 0;
  uint32_t named_purpose_id = 0;
};

// The tracked mission as the head-up display shows it: up to three purpose counters, the
// tracked purpose (kind 0 none, 1 a counter, 2 a timer) and eight markers with their mask.
struct MissionTrackerView {
  struct Purpose {
    const char16_t* text = nullptr;
    uint32_t current = 0;
    uint32_t required = 0;
  };
  struct Marker {
    float scale = 0.0f;
    float position[3] = {};
    uint8_t kind = 0;
    float map[2] = {};  // x and z on the map
    float angle = 0.0f;
    uint8_t shown = 0;
  };
  Purpose purposes[3];
  int32_t purpose_kind = 0;
  float purpose_current = 0.0f;
  float purpose_target = 0.0f;
  Marker markers[8];
  uint8_t marker_mask = 0;
  uint32_t target_kind = 0;   // the same for every marker
  uint8_t markers_hidden = 0;  // the current purpose hides its area markers
};

// A ranked mission's evaluation: the value's format (3 a time in milliseconds), its
// caption, value, rank and whether it is a new record.
struct MissionEvaluationView {
  uint32_t format = 0;
  const char16_t* caption = nullptr;
  uint32_t value = 0;
  uint32_t rank = 0;
  bool new_record = false;
};

// The oldest karma announcement: its message id and flag, and whether another unflagged
// one waits behind it.
struct KarmaAnnouncementView {
  uint32_t message_id = 0;
  bool flag = false;
  bool another_waiting = false;
};

}  // namespace app::game::action
