#pragma once
// Where a located asset is read from: the bound packed archives, which hold files by
// their id written as 8 lower-case hex digits, or a loose file under the data root.
#include <cstddef>
#include <cstdint>

namespace zk {

// Writes `id` as 8 hex digits into `name` and looks that name up in the engine's
// binder: the file's size when it exists with at least one byte, else 0.
uint64_t FindFileById(char* name, uint64_t size, uint32_t id, uint32_t reserved);

class AssetFile {
 public:
  // Sets the name an asset is read under: the id's hex name when a bound packed
  // archive holds it (`in_packed` 1, `size` its size), else `path` resolved under the
  // data root (`in_packed` 0). A path that is absolute or climbs out of the root with
  // ".." leaves the name empty, so the load fails.
  static void Locate(char* name, size_t capacity, uint8_t* in_packed, uint64_t* size, const char* path, uint32_t id,
                     uint32_t reserved);
};

}  // namespace zk
