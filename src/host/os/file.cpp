#include "host/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/os/file_state.h"
#include "host/os/path.h"
#include "host/os/testing.h"

namespace host::os {

namespace detail {
std::atomic<int> g_replace_fault{0};
}  // namespace detail

std::FILE* OpenFile(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, mode);
}

bool FlushAndSync(std::FILE* file) {
  if (file == nullptr || std::fflush(file) != 0) return false;
  return ::fsync(::fileno(file)) == 0;
}

int64_t GetFileSize(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

ReplaceResult ReplaceFile(const char* from, const char* to) {
  const auto fault = static_cast<testing::ReplaceFault>(detail::g_replace_fault.load(std::memory_order_acquire));
  if (from == nullptr || to == nullptr || fault == testing::ReplaceFault::kRename || std::rename(from, to) != 0) {
    return ReplaceResult::kNotReplaced;
  }
  // From here on the new file is what `to` names, whatever the sync answers.
  if (fault == testing::ReplaceFault::kFolderSync) return ReplaceResult::kReplacedNotSynced;
  const std::string folder = DirectoryOf(to);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ReplaceResult::kReplacedNotSynced;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced ? ReplaceResult::kReplaced : ReplaceResult::kReplacedNotSynced;
}

bool RemoveFile(const char* path) { return path != nullptr && ::unlink(path) == 0; }

bool GetFileTimes(const char* path, FileTimes* out) {
  struct statx st;
  if (path == nullptr || out == nullptr ||
      ::statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &st) != 0) {
    return false;
  }
  out->write = static_cast<int64_t>(st.stx_mtime.tv_sec);
  out->access = static_cast<int64_t>(st.stx_atime.tv_sec);
  out->creation = (st.stx_mask & STATX_BTIME) != 0 ? static_cast<int64_t>(st.stx_btime.tv_sec)
                                                   : out->write;
  return true;
}

}  // namespace host::os
