#pragma once
// Reads one asset's file through its own kit loader: binds a loose file when needed,
// measures it, reads it whole and closes it again, one step per call so the asset
// thread can serve several files at once.
#include <cstdint>

#include "host/kit/fs/file_system.h"

namespace zk {

class AssetBase;

class AssetFileJob {
 public:
  enum class Progress { kNotYet, kSuccess, kFailure };

  // Result codes.
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kNoAsset = 1;
  static constexpr uint32_t kNotFound = 2;
  static constexpr uint32_t kBindFailed = 3;
  static constexpr uint32_t kBindBroken = 4;
  static constexpr uint32_t kUnbindBroken = 5;
  static constexpr uint32_t kReadFailed = 6;
  static constexpr uint32_t kNoMemory = 7;

  // Flags.
  static constexpr uint8_t kBound = 1;
  static constexpr uint8_t kOpened = 2;
  static constexpr uint8_t kReading = 4;
  static constexpr uint8_t kReadFinished = 8;
  static constexpr uint8_t kStopping = 16;
  static constexpr uint8_t kClosed = 32;

  static constexpr uint64_t kReadUnit = 0x800000;

  AssetFileJob();
  ~AssetFileJob();
  AssetFileJob(const AssetFileJob&) = delete;
  AssetFileJob& operator=(const AssetFileJob&) = delete;

  // Serves `asset` from now on.
  void Assign(AssetBase* asset);
  // One step of open, read and close; on an error, of the cancel. A failure sets the
  // asset's failure code.
  Progress Step();
  // Cancels in place until the file is closed, frees the bytes of a failed job and
  // detaches the asset. The wait is short: a stop or unbind the kit has not confirmed
  // after a few polls is ended by the job itself.
  void Finish();

  AssetBase* asset() const { return asset_; }
  uint32_t result() const { return result_; }
  uint8_t flags() const { return flags_; }
  void clear_flags() { flags_ = 0; }
  bool has_loader() const { return loader_ != nullptr; }

 private:
  enum class Close { kDone, kNotYet, kBroken };
  bool Open();
  bool Read();
  Close CloseFile();
  // True once the read is abandoned and the file closed.
  bool Cancel();
  // Ends the job's read (by replacing its loader) and releases its binding at once.
  void EndKitWork();

  AssetBase* asset_ = nullptr;
  host::kit::fs::LoaderHandle loader_ = nullptr;
  host::kit::fs::BindId bind_id_ = 0;
  uint32_t result_ = kNone;
  uint8_t flags_ = 0;
};

}  // namespace zk
