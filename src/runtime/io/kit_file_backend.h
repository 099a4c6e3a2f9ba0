#pragma once
// Reads a file through the kit: an entry of a bound pack, or a loose file that is
// bound first when opened asynchronously.
#include <cstdint>

#include "runtime/io/asset_path.h"

namespace qor::io {

namespace pools {
struct LoaderRecord;
struct BindRecord;
}  // namespace pools

class KitFileBackend {
 public:
  enum State : int32_t {
    kBinding = 0,
    kOpen = 1,
    kReading = 2,
    kReadFinished = 3,
    kClosed = 4,
    kFailed = 5,
    kReadError = 6,  // the load is started again
  };
  // Loads of one read, the first included; then the read fails.
  static constexpr uint32_t kMaxReadAttempts = 4;

  KitFileBackend() = default;
  ~KitFileBackend() { Close(); }
  KitFileBackend(const KitFileBackend&) = delete;
  KitFileBackend& operator=(const KitFileBackend&) = delete;

  // Mode 0 opens at once; mode 1 starts binding a loose file and is polled. An
  // engine path may be absolute (see ResolveEnginePath).
  bool OpenPath(const char* path, uint32_t mode, bool engine_path);
  bool OpenId(uint32_t id, uint32_t mode);

  // Reads at the position and waits; returns the advance, 0 when the read failed.
  uint64_t Read(void* buffer, uint64_t size);
  // Starts the read and advances at once; completion shows as kReadFinished.
  uint64_t ReadAsync(void* buffer, uint64_t size);
  // Advances binding and an asynchronous read by one step.
  void Poll();
  void Seek(uint64_t position);
  void Close();

  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  int32_t state() const { return state_; }

 private:
  void Fail();
  // Takes a loader record for a read at the position; returns the bytes it will
  // advance, 0 when there is nothing to read or the read cannot start.
  uint64_t PrepareRead(void* buffer, uint64_t size);
  bool StartLoad();
  void WaitForOpen();
  void ReleaseLoaderRecord();

  bool opened_ = false;
  pools::LoaderRecord* loader_ = nullptr;
  pools::BindRecord* bind_ = nullptr;
  int64_t size_ = -1;
  char path_[kMaxPath] = {};
  int32_t file_id_ = -1;
  int64_t position_ = 0;
  int32_t state_ = kClosed;
  uint32_t mode_ = 0;
  // The read in flight.
  void* read_buffer_ = nullptr;
  uint64_t read_offset_ = 0;
  uint64_t read_size_ = 0;
  uint32_t read_attempts_ = 0;
  bool stopping_ = false;  // Close has stopped the read in flight
};

}  // namespace qor::io
