#pragma once
// Test seam of the save worker. Link veldrake_platform_testing.
#include <cstdint>
#include <functional>

namespace qor::system::testing {

struct SaveHooks {
  // Runs on the worker thread before the operation starts.
  std::function<void()> on_start;
  // Runs before block `index` is written; false makes that write fail.
  std::function<bool(int32_t index)> before_block_write;
};
// Installs hooks for the following operations; null removes them.
void SetSaveHooks(const SaveHooks* hooks);

}  // namespace qor::system::testing
