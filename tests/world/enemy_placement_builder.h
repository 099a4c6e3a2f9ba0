#pragma once
// Short specs of ".enlc" and ".mblc" placements for the enemy and mob tests, written by
// the formats writers; raw records (damaged ones) go in by id.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/enemy_placement_writer.h"
#include "world/enemies/enemy_placement.h"

namespace app::game::action::testing {

// One group record as the placement file stores it.
struct MemberSpec {
  float position[3] = {0, 0, 0};
  uint32_t character_id = 7;
  uint8_t key = 0, own_position = 0, route_placement = 0, watch = 0;
};
struct GroupSpec {
  uint32_t id = 1;
  uint32_t parent = 0;
  bool child = false;
  float centre[3] = {0, 0, 0};
  float activation[2] = {10.0f, 2.0f};    // radius, half-height
  float deactivation[2] = {20.0f, 4.0f};
  uint32_t flags_set[3] = {}, flags_clear[3] = {};
  uint8_t chance = 100;
  std::vector<std::array<float, 5>> areas;
  std::vector<std::array<float, 3>> spawn_points;
  bool embedded_archive = false;
  uint16_t reinforcements = 0;
  std::vector<MemberSpec> members = {MemberSpec{}};
  std::vector<std::pair<uint32_t, uint32_t>> additions;
};

template <class T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
  if (out.size() < at + sizeof(T)) out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

inline formats::EnemyGroupSpec ToFormat(const GroupSpec& g) {
  formats::EnemyGroupSpec f;
  f.id = g.id;
  f.parent = g.parent;
  f.child = g.child;
  for (int a = 0; a < 3; ++a) f.centre[a] = g.centre[a];
  for (int i = 0; i < 2; ++i) f.activation[i] = g.activation[i], f.deactivation[i] = g.deactivation[i];
  for (int i = 0; i < 3; ++i) f.flags_set[i] = g.flags_set[i], f.flags_clear[i] = g.flags_clear[i];
  f.chance = g.chance;
  f.areas = g.areas;
  f.spawn_points = g.spawn_points;
  if (g.embedded_archive) f.action_data = {{0x55, {1, 2, 3, 4}}};
  f.reinforcements = g.reinforcements;
  f.members.clear();
  for (const MemberSpec& m : g.members) {
    formats::EnemyMemberSpec e;
    for (int a = 0; a < 3; ++a) e.position[a] = m.position[a];
    e.character_id = m.character_id;
    e.key = m.key, e.own_position = m.own_position, e.route_placement = m.route_placement, e.watch = m.watch;
    f.members.push_back(e);
  }
  f.additions = g.additions;
  return f;
}

inline std::vector<uint8_t> BuildRecord(const GroupSpec& g) { return formats::BuildEnemyGroupRecord(ToFormat(g)); }

inline std::vector<uint8_t> BuildEnlc(const std::vector<std::vector<uint8_t>>& records, const std::vector<uint32_t>& ids) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> raw;
  for (size_t i = 0; i < records.size(); ++i) raw.emplace_back(ids[i], records[i]);
  return formats::BuildEnlc({}, raw);
}

inline std::vector<uint8_t> BuildEnlc(const std::vector<GroupSpec>& groups) {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint32_t> ids;
  for (const GroupSpec& g : groups) {
    records.push_back(BuildRecord(g));
    ids.push_back(g.id);
  }
  return BuildEnlc(records, ids);
}

}  // namespace app::game::action::testing

namespace app::game::action::testing {

struct MobSpec {
  float position[3] = {0, 0, 0};
  uint32_t talk_event = 0;
};
struct MobGroupSpec {
  uint32_t id = 1;
  float centre[3] = {0, 0, 0};
  float activation[2] = {10.0f, 2.0f};
  float deactivation[2] = {20.0f, 4.0f};
  std::vector<MobSpec> mobs = {MobSpec{}};
};

inline std::vector<uint8_t> BuildMobRecord(const MobGroupSpec& g) {
  formats::MobGroupSpec f;
  f.id = g.id;
  for (int a = 0; a < 3; ++a) f.centre[a] = g.centre[a];
  for (int i = 0; i < 2; ++i) f.activation[i] = g.activation[i], f.deactivation[i] = g.deactivation[i];
  f.mobs.clear();
  for (const MobSpec& m : g.mobs) {
    formats::MobEntrySpec e;
    for (int a = 0; a < 3; ++a) e.position[a] = m.position[a];
    e.talk_event = m.talk_event;
    f.mobs.push_back(e);
  }
  return formats::BuildMobGroupRecord(f);
}

inline std::vector<uint8_t> BuildMblc(const std::vector<std::vector<uint8_t>>& records, const std::vector<uint32_t>& ids) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> raw;
  for (size_t i = 0; i < records.size(); ++i) raw.emplace_back(ids[i], records[i]);
  return formats::BuildMblc({}, raw);
}

inline std::vector<uint8_t> BuildMblc(const std::vector<MobGroupSpec>& groups) {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint32_t> ids;
  for (const MobGroupSpec& g : groups) {
    records.push_back(BuildMobRecord(g));
    ids.push_back(g.id);
  }
  return BuildMblc(records, ids);
}

}  // namespace app::game::action::testing
