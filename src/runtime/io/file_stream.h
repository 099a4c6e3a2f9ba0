#pragma once
// A file opened for reading through the kit (modes 0 and 1) or for writing through
// the C library (modes 2-4).
#include <cstdint>

#include "runtime/io/asset_path.h"

namespace qor::memory {
class AllocatorBase;
}

namespace qor::io {

class KitFileBackend;
class CFileBackend;

class FileStream {
 public:
  enum Mode : uint32_t {
    kReadSync = 0,
    kReadAsync = 1,
    kWrite = 2,       // create or truncate
    kAppend = 3,      // position starts at the end
    kReadWrite = 4,   // open existing, else create
  };

  // A path the engine built itself, which may be absolute (the save folder).
  struct EnginePath {
    const char* path;
  };

  // `path` is a data path (see ResolveAssetPath).
  FileStream(const char* path, uint32_t mode, memory::AllocatorBase* allocator = nullptr);
  FileStream(EnginePath path, uint32_t mode, memory::AllocatorBase* allocator = nullptr);
  // By id in the bound packs; modes 0 and 1 only.
  FileStream(uint32_t file_id, uint32_t mode, memory::AllocatorBase* allocator = nullptr);
  ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool IsOpened() const { return opened_; }
  int64_t GetSize() const;
  int64_t GetPosition() const;
  int32_t GetState() const;
  uint32_t GetMode() const { return mode_; }
  uint64_t GetBytesWritten() const { return bytes_written_; }

  // Reads at the position and waits; returns how far the position advanced (0 when
  // the read failed).
  uint64_t Read(void* buffer, uint64_t size);
  // Mode 1: starts the read and advances at once (done at state 3 through Poll);
  // mode 0 reads synchronously; the C-library modes return 0.
  uint64_t ReadAsync(void* buffer, uint64_t size);
  void Poll();
  void Seek(uint64_t position);
  // C-library modes; returns the bytes really written.
  uint64_t Write(const void* buffer, uint64_t size);
  // C-library modes: flushes and syncs the file to disk; false on any write failure.
  bool Sync();
  // False when a written file could not be completed (write, flush or close failed).
  bool Close();

 private:
  void Open(const char* path, bool engine_path);

  bool opened_ = false;
  memory::AllocatorBase* allocator_ = nullptr;
  KitFileBackend* kit_ = nullptr;
  CFileBackend* cfile_ = nullptr;
  uint32_t mode_ = 0;
  uint64_t bytes_written_ = 0;
  char path_[kMaxPath] = {};
  int32_t file_id_ = -1;
};

}  // namespace qor::io
