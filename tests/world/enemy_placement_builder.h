#pragma once
// Builds ".enlc" placement images for the enemy tests: group records with areas, spawn
// points, an embedded archive, members and addition entries.
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/qarc_writer.h"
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

inline std::vector<uint8_t> BuildRecord(const GroupSpec& g) {
  std::vector<uint8_t> r(kEnemyRecordHeaderSize);
  Put(r, enemy_record::kParentId, g.parent);
  for (int a = 0; a < 3; ++a) Put(r, enemy_record::kCentre + 4 * a, g.centre[a]);
  Put(r, enemy_record::kActivationRadius, g.activation[0]);
  Put(r, enemy_record::kActivationHalfHeight, g.activation[1]);
  Put(r, enemy_record::kDeactivationRadius, g.deactivation[0]);
  Put(r, enemy_record::kDeactivationHalfHeight, g.deactivation[1]);
  for (int i = 0; i < 3; ++i) {
    Put(r, enemy_record::kFlagsSet + 4 * i, g.flags_set[i]);
    Put(r, enemy_record::kFlagsClear + 4 * i, g.flags_clear[i]);
  }
  r[enemy_record::kAreaCount] = static_cast<uint8_t>(g.areas.size());
  r[enemy_record::kSpawnPointCount] = static_cast<uint8_t>(g.spawn_points.size());
  r[enemy_record::kChildFlag] = g.child ? 1 : 0;
  r[enemy_record::kSpawnChance] = g.chance;
  r[enemy_record::kTokenLimit] = 2;
  for (const auto& a : g.areas) {
    const size_t at = r.size();
    for (int i = 0; i < 5; ++i) Put(r, at + 4 * i, a[i]);
    Put(r, at + 20, uint32_t{9});
  }
  for (const auto& p : g.spawn_points) {
    const size_t at = r.size();
    for (int i = 0; i < 3; ++i) Put(r, at + 4 * i, p[i]);
    Put(r, at + 12, 0.0f);
  }
  if (g.embedded_archive) {
    formats::QarcWriter inner;
    inner.Add(0x55, 0x55, std::vector<uint8_t>{1, 2, 3, 4});
    std::vector<uint8_t> image = inner.Build();
    Put(image, 4, static_cast<uint32_t>(image.size()));
    Put(r, enemy_record::kArchiveLength, static_cast<uint32_t>(image.size()));
    r.insert(r.end(), image.begin(), image.end());
  }
  const size_t table = r.size();
  Put(r, table, static_cast<uint16_t>(g.members.size()));
  Put(r, table + 2, g.reinforcements);
  Put(r, table + 4, uint8_t{0});
  Put(r, table + 5, static_cast<uint8_t>(g.additions.size()));
  Put(r, table + 6, uint16_t{0});
  for (const MemberSpec& m : g.members) {
    const size_t at = r.size();
    r.resize(at + kEnemyMemberSize);
    for (int a = 0; a < 3; ++a) Put(r, at + 4 * a, m.position[a]);
    Put(r, at + enemy_member::kCharacterId, m.character_id);
    r[at + enemy_member::kKeyFlag] = m.key;
    r[at + enemy_member::kOwnPosition] = m.own_position;
    r[at + enemy_member::kRoutePlacement] = m.route_placement;
    r[at + enemy_member::kWatchFlag] = m.watch;
  }
  for (const auto& [id, threshold] : g.additions) {
    const size_t at = r.size();
    Put(r, at, id);
    Put(r, at + 4, threshold);
  }
  return r;
}

inline std::vector<uint8_t> BuildEnlc(const std::vector<std::vector<uint8_t>>& records, const std::vector<uint32_t>& ids) {
  formats::QarcWriter archive;
  for (size_t i = 0; i < records.size(); ++i) archive.Add(ids[i], ids[i], records[i]);
  std::vector<uint8_t> image(kEnemyPlacementHeaderSize);
  Put(image, 0, kEnemyPlacementMagic);
  const std::vector<uint8_t> body = archive.Build();
  image.insert(image.end(), body.begin(), body.end());
  return image;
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
  std::vector<uint8_t> r(0x3C);
  for (int a = 0; a < 3; ++a) Put(r, 4 + 4 * a, g.centre[a]);
  Put(r, 0x10, g.activation[0]);
  Put(r, 0x14, g.activation[1]);
  Put(r, 0x18, g.deactivation[0]);
  Put(r, 0x1C, g.deactivation[1]);
  Put(r, 0x38, static_cast<uint16_t>(g.mobs.size()));
  for (const MobSpec& m : g.mobs) {
    const size_t at = r.size();
    r.resize(at + 40);
    for (int a = 0; a < 3; ++a) Put(r, at + 4 * a, m.position[a]);
    Put(r, at + 0x10, uint32_t{7});
    Put(r, at + 0x1C, m.talk_event);
  }
  return r;
}

inline std::vector<uint8_t> BuildMblc(const std::vector<std::vector<uint8_t>>& records, const std::vector<uint32_t>& ids) {
  formats::QarcWriter groups;
  for (size_t i = 0; i < records.size(); ++i) groups.Add(ids[i], ids[i], records[i]);
  std::vector<uint8_t> header(8);
  Put(header, 0, 0x636C626Du);
  Put(header, 4, static_cast<uint32_t>(records.size()));
  formats::QarcWriter outer;
  outer.Add(0x2FF35C64u, 0x2FF35C64u, header);
  outer.AddArchive(0x82D991F8u, 0x82D991F8u, groups, {});
  return outer.Build();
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
