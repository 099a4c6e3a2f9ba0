#pragma once
// Per-mission placement files of a chunk: "<chunk directory>/<mission %08x><suffix>".
#include <cstdint>

namespace app::system {
class Database;
}

namespace app::game {

// Longest per-mission name (without the terminator).
inline constexpr uint32_t kMissionNameMax = 127;

// The current mission of the saved game's general section; 0 without a database.
uint32_t CurrentMissionId(const system::Database* database);
// False (out emptied) when the name would be longer than kMissionNameMax.
bool BuildMissionFileName(char* out, uint32_t size, const char* directory, uint32_t mission, const char* suffix);

}  // namespace app::game
