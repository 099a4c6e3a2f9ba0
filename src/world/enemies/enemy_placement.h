#pragma once
// The enemy placement file of one stage chunk ("enlc" and an archive whose entries are
// group records keyed by group id) and the checks that make a record safe to copy: every
// count and length the record carries is measured against the entry before anything is
// read past the fixed header.
#include <cstdint>
#include <cstring>

namespace app::game::action {

inline constexpr uint32_t kEnemyPlacementMagic = 0x636C6E65u;  // "enlc"
inline constexpr uint32_t kEnemyPlacementHeaderSize = 8;
inline constexpr uint32_t kEnemyRecordHeaderSize = 0x60;
inline constexpr uint32_t kEnemyAreaSize = 24;
inline constexpr uint32_t kEnemySpawnPointSize = 16;
inline constexpr uint32_t kEnemyMemberTableHeaderSize = 8;
inline constexpr uint32_t kEnemyMemberSize = 80;
inline constexpr uint32_t kEnemyAdditionSize = 8;

// Record field offsets.
namespace enemy_record {
inline constexpr uint32_t kParentId = 0x00, kCentre = 0x04, kActivationRadius = 0x10, kActivationHalfHeight = 0x14,
                          kDeactivationRadius = 0x18, kDeactivationHalfHeight = 0x1C, kFlagsSet = 0x20,
                          kFlagsClear = 0x2C, kAlertDecay = 0x38, kControllerWord = 0x48, kSideWord = 0x4C,
                          kArchiveLength = 0x54, kAreaCount = 0x58, kSpawnPointCount = 0x59, kChildFlag = 0x5A,
                          kSpawnChance = 0x5B, kTokenLimit = 0x5C;
}  // namespace enemy_record

// Member record field offsets.
namespace enemy_member {
inline constexpr uint32_t kPosition = 0x00, kYaw = 0x0C, kCharacterId = 0x10, kPursuitGraph = 0x14,
                          kCalmGraph = 0x18, kTalkConditions = 0x1C, kRouteId = 0x20, kActionDataKey = 0x24,
                          kEventKind = 0x30, kEventId = 0x34, kReinforcementGroup = 0x38, kRewardId = 0x3C,
                          kPlacementWord = 0x40, kKeyFlag = 0x44, kOwnPosition = 0x45, kRoutePlacement = 0x46,
                          kWatchFlag = 0x47, kPlacementByte = 0x48, kConstructionByte = 0x49,
                          kConstructionFlag = 0x4A;
}  // namespace enemy_member

// Where the variable parts of a checked record lie (offsets from the record's start).
struct EnemyRecordLayout {
  uint32_t area_count = 0;
  uint32_t spawn_point_count = 0;
  uint32_t areas = 0;
  uint32_t spawn_points = 0;
  uint32_t archive = 0;
  uint32_t archive_size = 0;
  uint32_t member_table = 0;
  uint32_t member_count = 0;
  uint32_t reinforcement_count = 0;
  uint32_t addition_mode = 0;
  uint32_t addition_count = 0;
  uint32_t members = 0;
  uint32_t additions = 0;
};

// False for a record that does not hold its header, its areas, spawn points, embedded
// archive (a non-empty one must be an archive whose own length word equals the record's
// length at 0x54), member table, members and addition entries inside `size` bytes.
bool CheckEnemyGroupRecord(const uint8_t* record, uint64_t size, EnemyRecordLayout* layout);

// Adds the offset to the centre and to every area, spawn point and member position of a
// checked record.
void TranslateEnemyGroupRecord(uint8_t* record, const EnemyRecordLayout& layout, const float offset[3]);

inline uint32_t RecordU32(const uint8_t* p, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
inline float RecordF32(const uint8_t* p, uint32_t offset) {
  float v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
inline uint16_t RecordU16(const uint8_t* p, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, p + offset, 2);
  return v;
}

}  // namespace app::game::action
