#include "formats/enemy_placement_writer.h"

#include <cstring>

#include "formats/qarc_writer.h"

namespace formats {
namespace {

template <class T>
void Put(std::vector<uint8_t>& out, size_t at, T value) {
  if (out.size() < at + sizeof(T)) out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}
template <class T>
void Append(std::vector<uint8_t>& out, T value) {
  Put(out, out.size(), value);
}

constexpr uint32_t kEnlcMagic = 0x636C6E65u;  // "enlc"
constexpr uint32_t kMblcMagic = 0x636C626Du;  // "mblc"
constexpr uint32_t kMobHeaderId = 0x2FF35C64u;
constexpr uint32_t kMobGroupsId = 0x82D991F8u;
constexpr size_t kEnemyHeader = 0x60, kEnemyMember = 80, kMobHeader = 0x3C, kMobEntry = 40;

void PutMember(std::vector<uint8_t>& r, const EnemyMemberSpec& m) {
  const size_t at = r.size();
  r.resize(at + kEnemyMember);
  for (int a = 0; a < 3; ++a) Put(r, at + 4 * a, m.position[a]);
  Put(r, at + 0x0C, m.yaw);
  Put(r, at + 0x10, m.character_id);
  Put(r, at + 0x14, m.pursuit_graph);
  Put(r, at + 0x18, m.calm_graph);
  Put(r, at + 0x1C, m.talk_conditions);
  Put(r, at + 0x20, m.route_id);
  Put(r, at + 0x24, m.action_data_key);
  Put(r, at + 0x30, m.event_kind);
  Put(r, at + 0x34, m.event_id);
  Put(r, at + 0x38, m.reinforcement_group);
  Put(r, at + 0x3C, m.reward_id);
  Put(r, at + 0x40, m.placement_word);
  r[at + 0x44] = m.key;
  r[at + 0x45] = m.own_position;
  r[at + 0x46] = m.route_placement;
  r[at + 0x47] = m.watch;
  r[at + 0x48] = m.placement_byte;
  r[at + 0x49] = m.construction_byte;
  r[at + 0x4A] = m.construction_flag;
}

}  // namespace

std::vector<uint8_t> BuildEnemyGroupRecord(const EnemyGroupSpec& g) {
  std::vector<uint8_t> r(kEnemyHeader);
  Put(r, 0x00, g.parent);
  for (int a = 0; a < 3; ++a) Put(r, 0x04 + 4 * a, g.centre[a]);
  Put(r, 0x10, g.activation[0]);
  Put(r, 0x14, g.activation[1]);
  Put(r, 0x18, g.deactivation[0]);
  Put(r, 0x1C, g.deactivation[1]);
  for (int i = 0; i < 3; ++i) {
    Put(r, 0x20 + 4 * i, g.flags_set[i]);
    Put(r, 0x2C + 4 * i, g.flags_clear[i]);
  }
  for (int i = 0; i < 4; ++i) Put(r, 0x38 + 4 * i, g.alert_decay[i]);
  Put(r, 0x48, g.controller_word);
  Put(r, 0x4C, g.side_word);
  r[0x58] = static_cast<uint8_t>(g.areas.size());
  r[0x59] = static_cast<uint8_t>(g.spawn_points.size());
  r[0x5A] = g.child ? 1 : 0;
  r[0x5B] = g.chance;
  r[0x5C] = g.token_limit;
  for (const auto& a : g.areas) {
    for (float v : a) Append(r, v);
    Append(r, g.area_id);
  }
  for (const auto& p : g.spawn_points) {
    for (float v : p) Append(r, v);
    Append(r, 0.0f);
  }
  if (!g.action_data.empty()) {
    QarcWriter inner;
    for (const auto& [key, data] : g.action_data) inner.Add(key, key, data);
    std::vector<uint8_t> image = inner.Build();
    // The record finds its member table through both length words.
    Put(image, 4, static_cast<uint32_t>(image.size()));
    Put(r, 0x54, static_cast<uint32_t>(image.size()));
    r.insert(r.end(), image.begin(), image.end());
  }
  Append(r, static_cast<uint16_t>(g.members.size()));
  Append(r, g.reinforcements);
  Append(r, g.addition_mode);
  Append(r, static_cast<uint8_t>(g.additions.size()));
  Append(r, uint16_t{0});
  for (const EnemyMemberSpec& m : g.members) PutMember(r, m);
  for (const auto& [id, threshold] : g.additions) {
    Append(r, id);
    Append(r, threshold);
  }
  return r;
}

std::vector<uint8_t> BuildEnlc(const std::vector<EnemyGroupSpec>& groups,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records) {
  QarcWriter archive;
  for (const EnemyGroupSpec& g : groups) archive.Add(g.id, g.id, BuildEnemyGroupRecord(g));
  for (const auto& [id, bytes] : raw_records) archive.Add(id, id, bytes);
  std::vector<uint8_t> image;
  Append(image, kEnlcMagic);
  Append(image, uint32_t{0});
  const std::vector<uint8_t> body = archive.Build();
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

std::vector<uint8_t> BuildMobGroupRecord(const MobGroupSpec& g) {
  std::vector<uint8_t> r(kMobHeader);
  for (int a = 0; a < 3; ++a) Put(r, 0x04 + 4 * a, g.centre[a]);
  Put(r, 0x10, g.activation[0]);
  Put(r, 0x14, g.activation[1]);
  Put(r, 0x18, g.deactivation[0]);
  Put(r, 0x1C, g.deactivation[1]);
  for (int i = 0; i < 3; ++i) {
    Put(r, 0x20 + 4 * i, g.flags_set[i]);
    Put(r, 0x2C + 4 * i, g.flags_clear[i]);
  }
  Put(r, 0x38, static_cast<uint16_t>(g.mobs.size()));
  for (const MobEntrySpec& m : g.mobs) {
    const size_t at = r.size();
    r.resize(at + kMobEntry);
    for (int a = 0; a < 3; ++a) Put(r, at + 4 * a, m.position[a]);
    Put(r, at + 0x0C, m.yaw);
    Put(r, at + 0x10, m.character_id);
    Put(r, at + 0x14, m.graph_id);
    Put(r, at + 0x18, m.route_id);
    Put(r, at + 0x1C, m.talk_event);
    Put(r, at + 0x20, m.talk_second);
    r[at + 0x24] = m.placement_byte;
    r[at + 0x25] = m.construction_byte;
  }
  return r;
}

std::vector<uint8_t> BuildMblc(const std::vector<MobGroupSpec>& groups,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records) {
  QarcWriter nested;
  for (const MobGroupSpec& g : groups) nested.Add(g.id, g.id, BuildMobGroupRecord(g));
  for (const auto& [id, bytes] : raw_records) nested.Add(id, id, bytes);
  std::vector<uint8_t> header;
  Append(header, kMblcMagic);
  Append(header, static_cast<uint32_t>(groups.size() + raw_records.size()));
  QarcWriter outer;
  outer.Add(kMobHeaderId, kMobHeaderId, header);
  outer.AddArchive(kMobGroupsId, kMobGroupsId, nested, {});
  return outer.Build();
}

}  // namespace formats
