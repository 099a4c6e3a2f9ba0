#include "engine/assets/addon_manager.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/addon_source.h"
#include "runtime/async/thread.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"

namespace zk {

namespace {

// An add-on's folder is its application id in decimal. The listing reads the table
// from that folder and a mount names it, so both write the id the same way (unsigned:
// an id of 2^31 or more must not become a negative folder name).
void FormatAddonFolder(char* out, size_t capacity, uint32_t app_id) { std::snprintf(out, capacity, "%u", app_id); }

}  // namespace

AddonManager::AddonManager(qor::memory::AllocatorBase* allocator, AddonSource* source)
    : allocator_(allocator), source_(source) {
  records_.reserve(256);
  thread_.Start(&AddonManager::ThreadMain, this, 65536, 0, qor::async::kAllProcessors, "Addon Manager Thread");
}

AddonManager::~AddonManager() {
  if (!stopping_.load()) Stop();
  thread_.Join();
}

void AddonManager::ThreadMain(void* self) {
  auto* manager = static_cast<AddonManager*>(self);
  while (manager->running_.load()) manager->ProcessRequests();
}

uint32_t AddonManager::pending_requests() {
  std::lock_guard<std::mutex> guard(ring_mutex_);
  return ring_count_;
}

void AddonManager::Post(uint32_t kind, uint32_t value) {
  // Once stopped no thread consumes the ring; requests are dropped.
  while (running_.load()) {
    {
      std::lock_guard<std::mutex> guard(ring_mutex_);
      if (ring_count_ < kRingSize) {
        ring_[write_index_] = {kind, value};
        write_index_ = (write_index_ + 1) % kRingSize;
        ++ring_count_;
        return;
      }
    }
    // Full: nothing is overwritten; the thread is woken and the producer waits for a slot.
    event_.Set();
    qor::async::Sleep(0);
  }
}

void AddonManager::ProcessRequests() {
  for (;;) {
    Request request{};
    {
      std::lock_guard<std::mutex> guard(ring_mutex_);
      if (ring_count_ == 0) {
        // Reset inside the ring's lock: a producer that posts after this sees the
        // event reset and the per-frame service sets it again.
        event_.Reset();
      } else {
        request = ring_[read_index_];
      }
    }
    if (request.kind == 0) {
      event_.Wait();
      return;
    }
    Request follow_up{};
    Handle(request, &follow_up);
    {
      // Taking the entry and appending its follow-up happen together, so the
      // follow-up always finds the freed slot.
      std::lock_guard<std::mutex> guard(ring_mutex_);
      ring_[read_index_].kind = 0;
      read_index_ = (read_index_ + 1) % kRingSize;
      --ring_count_;
      if (follow_up.kind != 0) {
        ring_[write_index_] = follow_up;
        write_index_ = (write_index_ + 1) % kRingSize;
        ++ring_count_;
      }
    }
    qor::async::Sleep(0);
    if (!running_.load()) return;
  }
}

int64_t AddonManager::IndexOf(uint32_t id) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if ((records_[i]->kind << 28 | records_[i]->number) == id) return static_cast<int64_t>(i);
  }
  return -1;
}

AddonRecord* AddonManager::Find(uint32_t id) {
  const int64_t index = IndexOf(id);
  return index < 0 ? nullptr : records_[static_cast<size_t>(index)];
}

void AddonManager::FreeRecord(AddonRecord* record) {
  if (record->image != nullptr) qor::io::FreeLoadedFile(record->image, allocator_);
  qor::memory::Delete(allocator_, record);
}

void AddonManager::Handle(const Request& request, Request* follow_up) {
  switch (request.kind) {
    case kScan: {
      ReaderWriterLock::WriteScope write(lock_);
      for (size_t i = 0; i < records_.size();) {
        if (records_[i]->kind == 1) {
          FreeRecord(records_[i]);
          records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
      scan_done_.store(true);
      last_scan_result_.store(Enumerate());
      scan_pending_.store(false);
      break;
    }
    // Mount counts and folder texts are read by the main thread's archive updates, so
    // they change under the write lock.
    case kMount: {
      ReaderWriterLock::WriteScope write(lock_);
      if (AddonRecord* record = Find(request.value)) {
        if (record->mount_count == 0) FormatAddonFolder(record->folder, sizeof(record->folder), record->app_id);
        ++record->mount_count;
      }
      break;
    }
    case kUnmount: {
      ReaderWriterLock::WriteScope write(lock_);
      if (request.value == kAll) {
        for (AddonRecord* record : records_) {
          if (record->kind == 1 && record->mount_count > 0) {
            record->folder[0] = '\0';
            record->mount_count = 0;
          }
        }
      } else if (AddonRecord* record = Find(request.value); record != nullptr && record->mount_count > 0) {
        if (--record->mount_count == 0) record->folder[0] = '\0';
      }
      break;
    }
    case kRegister:
      if (!stopping_.load()) {
        pending_registrations_.fetch_add(1);
        *follow_up = {kRegisterDone, request.value};
      }
      break;
    case kRegisterDone: {
      pending_registrations_.fetch_sub(1);
      ReaderWriterLock::WriteScope write(lock_);
      if (IndexOf(request.value) < 0) {
        auto* record = qor::memory::New<AddonRecord>(allocator_);
        if (record != nullptr) {
          record->kind = request.value >> 28;
          record->number = request.value & 0x0FFFFFFFu;
          records_.push_back(record);
        }
      }
      break;
    }
    default:
      break;
  }
}

uint64_t AddonManager::Enumerate() {
  const int n = source_ == nullptr ? 0 : source_->Count();
  if (n <= 0) return 0;
  uint32_t hash = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t app_id = 0;
    bool available = false;
    char name[128] = {};
    if (!source_->Entry(i, &app_id, &available, name, sizeof(name))) continue;
    name[sizeof(name) - 1] = '\0';
    hash = hash == 0 ? qor::util::NameHash(name) : qor::util::NameHashContinue(name, hash);
    char folder[16];
    FormatAddonFolder(folder, sizeof(folder), app_id);
    char path[64];
    std::snprintf(path, sizeof(path), "%s/addon.meta", folder);
    uint64_t size = 0;
    void* image = qor::io::LoadFile(path, &size, allocator_);
    if (image == nullptr) continue;
    // The table is downloaded content: it must parse whole, or the add-on is skipped.
    ArchiveTable table;
    if (!table.Set(image, size)) {
      qor::io::FreeLoadedFile(image, allocator_);
      continue;
    }
    const uint32_t id = uint32_t{table.kind()} << 28 | table.number();
    if (IndexOf(id) >= 0) {
      qor::io::FreeLoadedFile(image, allocator_);
      continue;
    }
    auto* record = qor::memory::New<AddonRecord>(allocator_);
    if (record == nullptr) {
      qor::io::FreeLoadedFile(image, allocator_);
      continue;
    }
    record->image = image;
    record->image_size = size;
    record->table = table;
    record->kind = table.kind();
    record->number = table.number();
    record->app_id = app_id;
    records_.push_back(record);
  }
  return uint64_t(uint32_t(n)) << 32 | hash;
}

void AddonManager::RequestScan(bool force) {
  if (scan_pending_.load()) return;
  if (force) scan_done_.store(false);
  if (scan_done_.load()) return;
  working_.store(true);
  scan_pending_.store(true);
  Post(kScan, 0);
}

void AddonManager::AllowRescan() {
  if (scan_done_.load() && last_scan_result_.load() != 0) scan_done_.store(false);
}

void AddonManager::ForEachAddonAfter(uint32_t id, const AddonCallback& callback) {
  if (callback.function == nullptr) return;
  ReaderWriterLock::ReadScope read(lock_);
  size_t start = 0;
  if (id != 0xFFFFFFFFu) {
    const int64_t index = IndexOf(id);
    if (index < 0) return;
    start = static_cast<size_t>(index) + 1;
  }
  for (size_t i = start; i < records_.size(); ++i) {
    const AddonRecord* record = records_[i];
    if (record->image == nullptr || record->table.kind() != 1) continue;
    const AddonView view{record->table, record->table.number(), record->table.kind()};
    if (callback.function(callback.context, view)) return;
  }
}

void AddonManager::ForEachAddon(const AddonCallback& callback) { ForEachAddonAfter(0xFFFFFFFFu, callback); }

uint32_t AddonManager::InstalledNumberMask() {
  uint32_t mask = 0;
  AddonCallback collect{&mask, [](void* context, const AddonView& view) {
                          if (view.number < 32) *static_cast<uint32_t*>(context) |= 1u << view.number;
                          return false;
                        }};
  ForEachAddon(collect);
  return mask;
}

void AddonManager::Service() {
  if (pending_requests() != 0) {
    if (!event_.IsSet()) event_.Set();
    working_.store(true);
  } else if (working_.load() && !event_.IsSet()) {
    working_.store(false);
  }
}

void AddonManager::Stop() {
  stopping_.store(true);
  // Unmount everything, then let the thread see that it is no longer running.
  Post(kUnmount, kAll);
  working_.store(true);
  running_.store(false);
  event_.Set();
  thread_.Join();
  working_.store(false);
  pending_registrations_.store(0);
  Clear();
}

void AddonManager::Clear() {
  ReaderWriterLock::WriteScope write(lock_);
  for (AddonRecord* record : records_) FreeRecord(record);
  records_.clear();
  last_scan_result_.store(0);
  scan_done_.store(false);
}

}  // namespace zk
