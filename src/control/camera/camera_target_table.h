#pragma once
// The camera target table of the player's camera: three rows of look-at requests (an
// enemy group, a crowd character, a world point or an actor) with lifetimes. Each frame
// the highest active row that resolves is the one the camera turns to. Runs on the
// action world's step; no lock.
#include <cstdint>

#include "runtime/math/math_types.h"

namespace app::system {

class Database;
class GameCamera;

struct CameraTargetRow {
  enum Type : uint8_t { kEnemyGroup = 0, kMob = 1, kPoint = 2, kActor = 3 };
  // The first 24 bytes follow a "camera_target_param" record.
  uint32_t word = 0;
  uint32_t target_id = 0;
  float point[3] = {0.0f, 0.0f, 0.0f};
  uint8_t type = 0;
  uint32_t actor_id = 0;
  qor::math::Vector3 resolved{0.0f, 0.0f, 0.0f};
  float elapsed = 0.0f;
  float lifetime = 0.0f;
  float turn_duration = 2.0f;
  uint8_t active = 0;
};

struct CameraTargetTable {
  static constexpr uint32_t kRowCount = 3;
  static constexpr uint32_t kNoRow = 0xFFFFFFFFu;
  GameCamera* owner = nullptr;
  CameraTargetRow rows[kRowCount];
  uint32_t current_row = kNoRow;
};

void InitCameraTargetTable(CameraTargetTable* table, GameCamera* owner);
// Rows past 2 are ignored. A positive lifetime below 2 s is raised to 2 s. The game's
// scripts and characters point rows at positions and records; no caller in the game
// points one at an actor.
void SetCameraTargetActor(CameraTargetTable* table, uint32_t row, uint32_t actor_id, uint32_t target_id,
                          float lifetime);
void SetCameraTargetPoint(CameraTargetTable* table, uint32_t row, const qor::math::Vector3& point, float lifetime);
// Nothing when the database lacks the record.
void SetCameraTargetFromParam(CameraTargetTable* table, uint32_t row, const Database* database, uint32_t param_id);
uint8_t GetCameraTargetState(const CameraTargetTable* table, uint32_t row);
// Resolves the rows (groups and crowd characters through the control world hooks) and
// turns the owner toward the winner.
void UpdateCameraTargets(CameraTargetTable* table, float step_time);

}  // namespace app::system
