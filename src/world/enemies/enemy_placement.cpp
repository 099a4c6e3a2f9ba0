#include "world/enemies/enemy_placement.h"

#include "runtime/archive/archive_reader.h"

namespace app::game::action {
namespace {

void AddOffset(uint8_t* p, const float offset[3]) {
  for (int a = 0; a < 3; ++a) {
    float v;
    std::memcpy(&v, p + 4 * a, 4);
    v += offset[a];
    std::memcpy(p + 4 * a, &v, 4);
  }
}

}  // namespace

bool CheckEnemyGroupRecord(const uint8_t* record, uint64_t size, EnemyRecordLayout* layout) {
  if (record == nullptr || size < kEnemyRecordHeaderSize || size > 0xFFFFFFFFu) return false;
  EnemyRecordLayout l;
  l.area_count = record[enemy_record::kAreaCount];
  l.spawn_point_count = record[enemy_record::kSpawnPointCount];
  l.areas = kEnemyRecordHeaderSize;
  // All sums in 64 bits: the length at 0x54 may be anything.
  uint64_t at = uint64_t{l.areas} + uint64_t{kEnemyAreaSize} * l.area_count;
  l.spawn_points = static_cast<uint32_t>(at);
  at += uint64_t{kEnemySpawnPointSize} * l.spawn_point_count;
  const uint64_t archive_size = RecordU32(record, enemy_record::kArchiveLength);
  if (at + archive_size + kEnemyMemberTableHeaderSize > size) return false;
  l.archive = static_cast<uint32_t>(at);
  l.archive_size = static_cast<uint32_t>(archive_size);
  if (archive_size != 0) {
    // The archive's own length word must agree with the record's, and the image must
    // validate, or the member table would be found in one place and read from another.
    if (archive_size < qor::util::kArchiveHeaderSize) return false;
    if (RecordU32(record + at, 4) != archive_size) return false;
    if (!qor::util::IsArchiveImage(record + at, archive_size)) return false;
  }
  at += archive_size;
  l.member_table = static_cast<uint32_t>(at);
  l.member_count = RecordU16(record, l.member_table);
  l.reinforcement_count = RecordU16(record, l.member_table + 2);
  l.addition_mode = record[l.member_table + 4];
  l.addition_count = record[l.member_table + 5];
  at += kEnemyMemberTableHeaderSize;
  l.members = static_cast<uint32_t>(at);
  at += uint64_t{kEnemyMemberSize} * l.member_count;
  l.additions = static_cast<uint32_t>(at < size ? at : size);
  at += uint64_t{kEnemyAdditionSize} * l.addition_count;
  if (at > size) return false;
  l.additions = static_cast<uint32_t>(at - uint64_t{kEnemyAdditionSize} * l.addition_count);
  if (layout != nullptr) *layout = l;
  return true;
}

void TranslateEnemyGroupRecord(uint8_t* record, const EnemyRecordLayout& layout, const float offset[3]) {
  AddOffset(record + enemy_record::kCentre, offset);
  for (uint32_t i = 0; i < layout.area_count; ++i) AddOffset(record + layout.areas + kEnemyAreaSize * i, offset);
  for (uint32_t i = 0; i < layout.spawn_point_count; ++i)
    AddOffset(record + layout.spawn_points + kEnemySpawnPointSize * i, offset);
  for (uint32_t i = 0; i < layout.member_count; ++i)
    AddOffset(record + layout.members + kEnemyMemberSize * i + enemy_member::kPosition, offset);
}

}  // namespace app::game::action
