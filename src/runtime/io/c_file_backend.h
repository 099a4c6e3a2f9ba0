#pragma once
// Reads and writes a file through the C library's buffered files.
#include <cstdint>
#include <cstdio>

namespace qor::io {

class CFileBackend {
 public:
  enum State : int32_t { kOpen = 1, kTransferred = 3, kClosed = 4, kFailed = 5 };

  CFileBackend() = default;
  ~CFileBackend() { Close(); }
  CFileBackend(const CFileBackend&) = delete;
  CFileBackend& operator=(const CFileBackend&) = delete;

  // Modes 0 and 1 "rb" (an empty file fails), 2 "wb", 3 "ab" (at the end),
  // 4 "rb+", else "wb".
  bool Open(const char* native_path, uint32_t mode);
  // Both return the bytes really transferred; a short transfer is not hidden.
  uint64_t Read(void* buffer, uint64_t size);
  uint64_t Write(const void* buffer, uint64_t size);
  void Seek(uint64_t position);
  // Flushes the C library's buffer and has the kernel write the data to disk.
  bool Sync();
  // False when the final flush or close failed.
  bool Close();

  int64_t size() const { return size_; }
  int64_t position() const { return static_cast<int64_t>(position_); }
  int32_t state() const { return state_; }

 private:
  void Fail();

  bool opened_ = false;
  std::FILE* file_ = nullptr;
  int64_t size_ = -1;
  uint64_t position_ = 0;
  int32_t state_ = kClosed;
  uint32_t mode_ = 0;
  bool write_failed_ = false;
  bool last_was_read_ = false;
};

}  // namespace qor::io
