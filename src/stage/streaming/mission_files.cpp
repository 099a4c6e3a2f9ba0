#include "stage/streaming/mission_files.h"

#include <cstdio>

#include "game_data/database.h"

namespace app::game {

uint32_t CurrentMissionId(const system::Database* database) {
  return database != nullptr ? database->save_data().slot_data().general.current_mission : 0;
}

bool BuildMissionFileName(char* out, uint32_t size, const char* directory, uint32_t mission, const char* suffix) {
  if (out == nullptr || size == 0) return false;
  char name[kMissionNameMax + 1];
  const int n = std::snprintf(name, sizeof(name), "%s/%08x%s", directory, mission, suffix);
  if (n < 0 || static_cast<uint32_t>(n) > kMissionNameMax || static_cast<uint32_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  for (int i = 0; i <= n; ++i) out[i] = name[i];
  return true;
}

}  // namespace app::game
