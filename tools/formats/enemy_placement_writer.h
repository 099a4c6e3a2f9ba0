#pragma once
// Writers of the per-chunk placement files of enemies (".enlc": "enlc", a word, then a
// "qARC" archive of group records keyed by group id) and of townspeople (".mblc": a
// "qARC" image with the header entry and a nested archive of group records).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace formats {

struct EnemyMemberSpec {
  float position[3] = {0, 0, 0};
  float yaw = 0.0f;
  uint32_t character_id = 0;
  uint32_t pursuit_graph = 0, calm_graph = 0;
  uint32_t talk_conditions = 0;  // battle-talk condition record id
  uint32_t route_id = 0;
  uint32_t action_data_key = 0;
  uint32_t event_kind = 0, event_id = 0;  // defeat event: 1 talk, 2 talk with pause, 3 cut scene
  uint32_t reinforcement_group = 0;
  uint32_t reward_id = 0;
  uint32_t placement_word = 0;
  uint8_t key = 0, own_position = 0, route_placement = 0, watch = 0;
  uint8_t placement_byte = 0, construction_byte = 0, construction_flag = 0;
};

struct EnemyGroupSpec {
  uint32_t id = 1;
  uint32_t parent = 0;
  bool child = false;
  float centre[3] = {0, 0, 0};
  float activation[2] = {10.0f, 2.0f};  // radius, half-height
  float deactivation[2] = {20.0f, 4.0f};
  uint32_t flags_set[3] = {}, flags_clear[3] = {};
  float alert_decay[4] = {};
  uint32_t controller_word = 0, side_word = 0;
  uint8_t chance = 100;
  uint8_t token_limit = 2;
  // x, y, z, radius, half-height; each area's id is `area_id`.
  std::vector<std::array<float, 5>> areas;
  uint32_t area_id = 9;
  std::vector<std::array<float, 3>> spawn_points;
  // Entries of the embedded archive, keyed by action-data key; none: no archive.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> action_data;
  uint16_t reinforcements = 0;
  uint8_t addition_mode = 0;
  std::vector<EnemyMemberSpec> members = {EnemyMemberSpec{}};
  std::vector<std::pair<uint32_t, uint32_t>> additions;  // group id, threshold
};

// One group record: the 0x60-byte header, areas, spawn points, the embedded archive
// (its length word at 4 and the record's at 0x54 both its size), the member table.
std::vector<uint8_t> BuildEnemyGroupRecord(const EnemyGroupSpec& group);
// Records given as raw bytes go in unchanged after the built ones (for damaged ones).
std::vector<uint8_t> BuildEnlc(const std::vector<EnemyGroupSpec>& groups,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records = {});

struct MobEntrySpec {
  float position[3] = {0, 0, 0};
  float yaw = 0.0f;
  uint32_t character_id = 7;
  uint32_t graph_id = 0;
  uint32_t route_id = 0;
  uint32_t talk_event = 0, talk_second = 0;
  uint8_t placement_byte = 0, construction_byte = 0;
};

struct MobGroupSpec {
  uint32_t id = 1;
  float centre[3] = {0, 0, 0};
  float activation[2] = {10.0f, 2.0f};
  float deactivation[2] = {20.0f, 4.0f};
  uint32_t flags_set[3] = {}, flags_clear[3] = {};
  std::vector<MobEntrySpec> mobs = {MobEntrySpec{}};
};

// The 0x3C-byte header and the 40-byte entries.
std::vector<uint8_t> BuildMobGroupRecord(const MobGroupSpec& group);
// The header entry ("mblc", the group count) and the nested group archive; raw records
// go in unchanged after the built ones.
std::vector<uint8_t> BuildMblc(const std::vector<MobGroupSpec>& groups,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records = {});

}  // namespace formats
