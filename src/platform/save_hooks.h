#pragma once
// Where the save worker finds the hooks of its test seam (save_testing.h).
#include <atomic>

#include "platform/save_testing.h"

namespace qor::system::save_detail {

std::atomic<const testing::SaveHooks*>& Hooks();

}  // namespace qor::system::save_detail
