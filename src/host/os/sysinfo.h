#pragma once
// Facts about the machine the engine sizes itself by.
#include <cstdint>

namespace host::os {

struct SystemInfo {
  uint32_t logical_processors;
  uint32_t allocation_granularity;  // always 65,536
  uint32_t page_size;
  uint64_t total_physical_bytes;
};

SystemInfo GetSystemInfo();

}  // namespace host::os
