#pragma once
// Data paths: a folder id of the data-folder table and a file name make the relative
// path that assets are requested and hashed by. Also the look-up of a message text
// across the application's three message tables.
#include <cstddef>
#include <cstdint>

namespace qor::memory {
class LinearAllocator;
}
namespace qor::util {
class MessageManager;
}

namespace zk {

inline constexpr uint32_t kAssetFolderCount = 55;
// Folder names by folder id; '/' separates path parts.
extern const char* const AssetFolder[kAssetFolderCount];

// Writes "<folder>/<name>[.<extension>]" and a terminating NUL into `out`. A folder id
// of 55 or more writes no folder. `name_start`, when given, receives where the name
// begins in `out`. False, with `out` emptied, when the path does not fit `capacity`.
bool BuildDataPath(char* out, size_t capacity, uint32_t folder, const char* name, const char* extension = nullptr,
                   char** name_start = nullptr);

// The path to open for a data file, in 256 bytes taken from `allocator`: the file's id
// as 8 lower-case hex digits when a registered archive table lists it, else the plain
// relative path. Null when the path does not fit or the allocator has no memory.
char* ResolveDataPath(uint32_t folder, const char* name, qor::memory::LinearAllocator* allocator);

// The application's message tables, each possibly absent.
struct MessageTables {
  const qor::util::MessageManager* system = nullptr;     // "e5ec7051.qmsg"
  const qor::util::MessageManager* first_set = nullptr;  // "c94d118b.qmsg"
  const qor::util::MessageManager* shared = nullptr;     // "c59b3fd3.qmsg"
};

// The text of message `id` from the system, first-set or shared table, searched in
// that order; u"Not Found" when none holds it. Never null.
const char16_t* FindMessageText(const MessageTables& tables, uint32_t id);

}  // namespace zk
