#include "host/os/sysinfo.h"

#include <unistd.h>

#include "host/os/memory.h"

namespace host::os {

SystemInfo GetSystemInfo() {
  SystemInfo info{};
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  const long page = sysconf(_SC_PAGESIZE);
  const long pages = sysconf(_SC_PHYS_PAGES);
  info.logical_processors = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
  info.allocation_granularity = static_cast<uint32_t>(kAllocationGranularity);
  info.page_size = page > 0 ? static_cast<uint32_t>(page) : 4096;
  info.total_physical_bytes = pages > 0 ? static_cast<uint64_t>(pages) * info.page_size : 0;
  return info;
}

}  // namespace host::os
