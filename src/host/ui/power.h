#pragma once
// Keeping the system and display awake.
#include <cstdint>

namespace host::ui {

inline constexpr uint32_t kExecutionSystemRequired = 0x00000001;
inline constexpr uint32_t kExecutionDisplayRequired = 0x00000002;
inline constexpr uint32_t kExecutionContinuous = 0x80000000;

// Returns the previous flags. The display-required bit keeps the screen saver off.
uint32_t SetExecutionState(uint32_t flags);
uint32_t ExecutionState();

}  // namespace host::ui
