#include "runtime/io/c_file_backend.h"

#include <sys/types.h>

#include <algorithm>

#include "host/os/file.h"

namespace qor::io {

bool CFileBackend::Open(const char* native_path, uint32_t mode) {
  Close();
  opened_ = true;
  mode_ = mode;
  position_ = 0;
  write_failed_ = false;
  static const char* const kModes[] = {"rb", "rb", "wb", "ab", "rb+"};
  if (mode > 4) {
    Fail();
    return false;
  }
  file_ = host::os::OpenFile(native_path, kModes[mode]);
  if (file_ == nullptr && mode == 4) file_ = host::os::OpenFile(native_path, "wb");
  if (file_ == nullptr) {
    Fail();
    return false;
  }
  state_ = kOpen;
  if (mode == 2) {
    size_ = 0;
    return true;
  }
  off_t end = -1;
  if (::fseeko(file_, 0, SEEK_END) == 0) end = ::ftello(file_);
  if (end < 0) {
    Fail();
    return false;
  }
  size_ = static_cast<int64_t>(end);
  if (mode == 3) {
    position_ = static_cast<uint64_t>(end);
    return true;
  }
  if (::fseeko(file_, 0, SEEK_SET) != 0 || ((mode == 0 || mode == 1) && size_ == 0)) {
    Fail();
    return false;
  }
  return true;
}

void CFileBackend::Fail() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = -1;
  state_ = kFailed;
}

uint64_t CFileBackend::Read(void* buffer, uint64_t size) {
  if (file_ == nullptr || buffer == nullptr || size_ < 0) return 0;
  const uint64_t total = static_cast<uint64_t>(size_);
  const uint64_t wanted = std::min(size, total - std::min(position_, total));
  const uint64_t got = wanted == 0 ? 0 : std::fread(buffer, 1, wanted, file_);
  position_ += got;
  last_was_read_ = true;
  state_ = kTransferred;
  return got;
}

uint64_t CFileBackend::Write(const void* buffer, uint64_t size) {
  if (file_ == nullptr || buffer == nullptr || mode_ < 2) return 0;
  // The C library needs a positioning call between a read and a write.
  if (last_was_read_ && ::fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0) return 0;
  last_was_read_ = false;
  const uint64_t put = size == 0 ? 0 : std::fwrite(buffer, 1, size, file_);
  if (put != size) write_failed_ = true;
  position_ += put;
  size_ = std::max<int64_t>(size_, static_cast<int64_t>(position_));
  state_ = kTransferred;
  return put;
}

void CFileBackend::Seek(uint64_t position) {
  if (file_ == nullptr || size_ < 0) return;
  const uint64_t target = std::min(position, static_cast<uint64_t>(size_));
  if (target == position_) return;
  if (::fseeko(file_, static_cast<off_t>(target), SEEK_SET) == 0) {
    position_ = target;
    last_was_read_ = false;
  }
}

bool CFileBackend::Sync() {
  if (file_ == nullptr) return false;
  if (!host::os::FlushAndSync(file_)) write_failed_ = true;
  return !write_failed_;
}

bool CFileBackend::Close() {
  if (state_ == kFailed) return false;
  if (!opened_ || state_ == kClosed || file_ == nullptr) return true;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  state_ = kClosed;
  return closed && !write_failed_;
}

}  // namespace qor::io
