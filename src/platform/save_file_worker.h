#pragma once
// The save file: blocks at fixed offsets, each {u32 used size, u32 CRC-32 of the
// payload, payload padded to the block's capacity}, optionally scrambled, written
// and read by a worker thread of its own.
#include <atomic>
#include <cstdint>

#include "runtime/async/thread.h"

namespace qor::memory {
class AllocatorBase;
}

namespace qor::system {

// The scramble key the game's save data uses. Scrambling is not protection; the
// CRC is what detects damaged blocks.
inline constexpr uint32_t kSaveScrambleKey = 0x2F6B41D3u;

inline constexpr uint32_t kSaveBlockHeaderBytes = 8;
inline constexpr uint32_t kSaveFolderCapacity = 256;  // characters with the terminator
inline constexpr uint32_t kSaveFileNameCapacity = 256;

// One block as the caller describes it. A write stores the selected blocks with
// data; one of used size 0 is cleared, so that it reads as never written.
struct SaveBlock {
  uint8_t selected;
  void* data;
  uint32_t used_size;
  uint32_t capacity;
};
using SaveBlockTable = SaveBlock*;

// Alive and unchanged from BeginSaveOperation until the status leaves 1.
struct SaveFileRequest {
  char file_name[kSaveFileNameCapacity];  // no '/' or '\\'
  SaveBlock* blocks;
  int32_t block_count;
  uint32_t total_file_size;
};

// Offset of block `index` in the file: the sum of (capacity + 8) before it.
uint64_t SaveBlockOffset(const SaveBlock* blocks, int32_t index);

class SaveFileWorker {
 public:
  enum Operation : uint32_t { kFormat = 1, kWrite = 2, kRead = 3 };
  enum Status : uint32_t { kIdle = 0, kBusy = 1, kDone = 2, kFailed = 3 };
  enum Error : uint32_t {
    kNoError = 0,
    kOpenForReadFailed = 2,
    kBlockDamaged = 3,
    kWriteFailed = 4,  // opening, writing or syncing the new file, or renaming it, failed
  };

  SaveFileWorker(bool check_crc, uint32_t scramble_key, memory::AllocatorBase* allocator);
  ~SaveFileWorker();
  SaveFileWorker(const SaveFileWorker&) = delete;
  SaveFileWorker& operator=(const SaveFileWorker&) = delete;

  uint32_t GetStatus() const { return status_.load(std::memory_order_acquire); }
  uint32_t GetError() const { return error_.load(std::memory_order_acquire); }
  const char* GetFolder() const { return folder_; }
  bool IsFolderSet() const { return folder_set_; }

 private:
  friend bool BuildSaveFolderPath(SaveFileWorker* worker, const char* folder_template);
  friend bool BeginSaveOperation(SaveFileWorker* worker, uint32_t operation,
                                 SaveFileRequest* request);
  friend void StartSaveWorker(SaveFileWorker* worker);

  static void ThreadMain(void* self);
  void Run();
  bool RunWrite(const char* save_path);
  bool RunRead(const char* save_path);
  void Finish(uint32_t error);

  char folder_[kSaveFolderCapacity] = {};
  bool folder_set_ = false;
  bool check_crc_;
  uint32_t scramble_key_;
  uint32_t operation_ = 0;
  std::atomic<uint32_t> status_{kIdle};
  std::atomic<uint32_t> error_{kNoError};
  SaveFileRequest* request_ = nullptr;
  uint8_t* transfer_ = nullptr;
  uint64_t transfer_size_ = 0;
  memory::AllocatorBase* allocator_;
  async::Thread thread_;
};

// The one worker of the process.
SaveFileWorker* CreateSaveDataWorker(bool check_crc, uint32_t scramble_key,
                                     memory::AllocatorBase* allocator = nullptr);
SaveFileWorker* GetSaveDataWorker();
// Waits for a running operation, then frees the transfer buffer and the worker.
void DestroySaveDataWorker();

// Starts an operation; false when it is refused at once. A bad request (a path
// separator in the name, no folder, bad block table) ends with status 3; a request
// while an operation runs leaves that operation's status alone. Nothing to do ends
// with status 2.
bool BeginSaveOperation(SaveFileWorker* worker, uint32_t operation, SaveFileRequest* request);
// Joins the previous thread when it has ended and starts the operation's thread.
void StartSaveWorker(SaveFileWorker* worker);

}  // namespace qor::system
