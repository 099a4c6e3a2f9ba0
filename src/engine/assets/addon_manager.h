#pragma once
// Lists the installed add-ons, reads each one's table ("addon.meta"), keeps a record
// per add-on keyed by its archive id (kind << 28 | number) and counts its mounts for
// the asset manager's archive list. The work runs on the "Addon Manager Thread", fed
// through a ring of eight requests.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/assets/archive_table.h"
#include "runtime/async/thread.h"
#include "engine/util/reader_writer_lock.h"
#include "host/os/sync.h"

namespace qor::memory {
class AllocatorBase;
}

namespace zk {

class AddonSource;

struct AddonRecord {
  void* image = nullptr;  // "addon.meta"; null for a registered placeholder
  uint64_t image_size = 0;
  ArchiveTable table;
  uint32_t mount_count = 0;
  uint32_t kind = 0;
  uint32_t number = 0;
  uint32_t app_id = 0;  // 0 for placeholders
  char folder[128] = {};  // the application id in decimal while mounted
};

// What iteration callbacks see of an add-on.
struct AddonView {
  ArchiveTable table;
  uint16_t number;
  uint32_t kind;  // 2 when the record has no image
};

struct AddonCallback {
  void* context = nullptr;
  bool (*function)(void* context, const AddonView& view) = nullptr;
};

class AddonManager {
 public:
  enum RequestKind : uint32_t { kScan = 1, kMount = 2, kUnmount = 3, kRegister = 4, kRegisterDone = 5 };
  static constexpr uint32_t kRingSize = 8;
  static constexpr uint32_t kAll = 0;

  AddonManager(qor::memory::AllocatorBase* allocator, AddonSource* source);
  ~AddonManager();
  AddonManager(const AddonManager&) = delete;
  AddonManager& operator=(const AddonManager&) = delete;

  // Callers hold the asset manager's archive lock around these.
  void RequestScan(bool force);
  bool IsBusy() const { return scan_pending_.load(); }
  void ForEachAddon(const AddonCallback& callback);
  // Bit n for each installed add-on numbered n below 32 (the bits a scenario or a save
  // requires). Our own summary of the records, read after a scan.
  uint32_t InstalledNumberMask();
  void ForEachAddonAfter(uint32_t id, const AddonCallback& callback);
  void AllowRescan();

  // Appends a request; waits, waking the thread, while the ring is full. Dropped
  // once the manager has stopped.
  void Post(uint32_t kind, uint32_t value);
  // The asset manager's per-frame service: wakes the thread while requests wait and
  // tracks whether it is working.
  void Service();
  void Stop();

  // Reading records: hold the lock for reading around these.
  ReaderWriterLock& lock() { return lock_; }
  AddonRecord* Find(uint32_t id);

  bool working() const { return working_.load(); }
  bool scan_done() const { return scan_done_.load(); }
  uint64_t last_scan_result() const { return last_scan_result_.load(); }
  uint32_t pending_requests();
  // Registrations that have passed their first step but not their second.
  uint32_t pending_registrations() const { return pending_registrations_.load(); }

 private:
  struct Request {
    uint32_t kind;
    uint32_t value;
  };
  static void ThreadMain(void* self);
  void ProcessRequests();
  void Handle(const Request& request, Request* follow_up);
  uint64_t Enumerate();
  void Clear();
  void FreeRecord(AddonRecord* record);
  // Index of the record, or -1; the lock is held.
  int64_t IndexOf(uint32_t id) const;

  qor::memory::AllocatorBase* allocator_;
  AddonSource* source_;
  ReaderWriterLock lock_;
  std::vector<AddonRecord*> records_;  // table order; guarded by lock_
  std::atomic<uint64_t> last_scan_result_{0};
  std::atomic<bool> scan_done_{false};
  std::atomic<uint32_t> pending_registrations_{0};
  qor::async::Thread thread_;
  host::os::Event event_{true, false};
  std::mutex ring_mutex_;  // guards the ring and its indexes
  Request ring_[kRingSize] = {};
  uint32_t read_index_ = 0;
  uint32_t write_index_ = 0;
  uint32_t ring_count_ = 0;
  std::atomic<bool> working_{false};
  std::atomic<bool> scan_pending_{false};
  std::atomic<bool> running_{true};
  std::atomic<bool> stopping_{false};
};

}  // namespace zk
