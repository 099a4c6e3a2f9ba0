#include "engine/assets/file_location.h"

#include <cinttypes>
#include <cstdio>

#include "host/kit/fs/file_system.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_system.h"

namespace zk {

uint64_t FindFileById(char* name, uint64_t size, uint32_t id, uint32_t reserved) {
  (void)reserved;
  if (name == nullptr || size < 9) return 0;
  std::snprintf(name, static_cast<size_t>(size), "%08" PRIx32, id);
  host::kit::fs::BinderHandle binder = qor::io::GetFileSystemBinder();
  if (binder == nullptr) return 0;
  int64_t found = 0;
  if (!host::kit::fs::Find(binder, name, &found) || found < 1) return 0;
  return static_cast<uint64_t>(found);
}

void AssetFile::Locate(char* name, size_t capacity, uint8_t* in_packed, uint64_t* size, const char* path,
                       uint32_t id, uint32_t reserved) {
  *in_packed = 0;
  *size = 0;
  const uint64_t packed = FindFileById(name, capacity, id, reserved);
  if (packed >= 1) {
    *in_packed = 1;
    *size = packed;
    return;
  }
  // Refused paths come back empty.
  qor::io::ResolveAssetPath(name, capacity, path);
}

}  // namespace zk
