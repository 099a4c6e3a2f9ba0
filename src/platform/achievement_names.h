#pragma once
// The platform's names of the game's achievements, by achievement id.
#include <cstdint>

// For ids 1 to 43 copies the NUL-terminated name into out (cut to capacity - 1
// characters); any other id, a null buffer or a zero capacity writes nothing.
void GetAchievementApiName(uint32_t achievement_id, char* out, uint32_t capacity);

inline constexpr uint32_t kAchievementCount = 43;
