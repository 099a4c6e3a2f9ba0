#include "platform/save_file_worker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/os/file.h"
#include "host/os/path.h"
#include "platform/save_hooks.h"
#include "runtime/io/file_stream.h"
#include "runtime/memory/allocator.h"
#include "runtime/io/scramble_words.h"
#include "runtime/name_hash.h"

namespace qor::system {

namespace save_detail {

std::atomic<const testing::SaveHooks*>& Hooks() {
  static std::atomic<const testing::SaveHooks*> hooks{nullptr};
  return hooks;
}

}  // namespace save_detail

namespace {

using io::FileStream;

// Created and destroyed by the one thread that owns saving.
SaveFileWorker* g_worker = nullptr;
memory::AllocatorBase* g_worker_allocator = nullptr;

constexpr char kTemporarySuffix[] = ".tmp";
constexpr uint64_t kCopyChunk = 64 * 1024;

void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t BlockBytes(const SaveBlock& block) {
  return static_cast<uint64_t>(block.capacity) + kSaveBlockHeaderBytes;
}

// Appends zeros until the file is `target` bytes long.
bool PadTo(FileStream& out, uint64_t target) {
  static const uint8_t kZeros[4096] = {};
  uint64_t size = static_cast<uint64_t>(std::max<int64_t>(out.GetSize(), 0));
  if (size >= target) return true;
  out.Seek(size);
  while (size < target) {
    const uint64_t n = std::min<uint64_t>(sizeof(kZeros), target - size);
    if (out.Write(kZeros, n) != n) return false;
    size += n;
  }
  return true;
}

bool WriteAt(FileStream& out, uint64_t offset, const uint8_t* data, uint64_t size) {
  if (!PadTo(out, offset)) return false;
  out.Seek(offset);
  return static_cast<uint64_t>(out.GetPosition()) == offset && out.Write(data, size) == size;
}

// Copies the current save into the new file so that blocks left alone keep their
// contents. The save is only read: nothing here may create or truncate it.
bool CopyExisting(const std::string& from, FileStream& out) {
  if (!host::os::PathExists(from.c_str())) return true;
  std::FILE* in = host::os::OpenFile(from.c_str(), "rb");
  if (in == nullptr) return false;
  std::string chunk(kCopyChunk, '\0');
  bool ok = true;
  while (ok) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    ok = out.Write(chunk.data(), n) == n;
    if (n < chunk.size()) {
      ok = ok && std::ferror(in) == 0;
      break;
    }
  }
  std::fclose(in);
  return ok;
}

}  // namespace

uint64_t SaveBlockOffset(const SaveBlock* blocks, int32_t index) {
  uint64_t offset = 0;
  for (int32_t j = 0; j < index; ++j) offset += BlockBytes(blocks[j]);
  return offset;
}

SaveFileWorker::SaveFileWorker(bool check_crc, uint32_t scramble_key,
                               memory::AllocatorBase* allocator)
    : check_crc_(check_crc), scramble_key_(scramble_key), allocator_(allocator) {}

SaveFileWorker::~SaveFileWorker() {
  thread_.Join();
  qor::memory::FreeTo(allocator_, transfer_);
}

SaveFileWorker* CreateSaveDataWorker(bool check_crc, uint32_t scramble_key,
                                     memory::AllocatorBase* allocator) {
  if (g_worker != nullptr) return g_worker;
  void* memory = qor::memory::AllocateFrom(allocator, sizeof(SaveFileWorker), alignof(SaveFileWorker));
  if (memory == nullptr) return nullptr;
  g_worker = new (memory) SaveFileWorker(check_crc, scramble_key, allocator);
  g_worker_allocator = allocator;
  return g_worker;
}

SaveFileWorker* GetSaveDataWorker() { return g_worker; }

void DestroySaveDataWorker() {
  if (g_worker == nullptr) return;
  g_worker->~SaveFileWorker();
  qor::memory::FreeTo(g_worker_allocator, g_worker);
  g_worker = nullptr;
}

bool BeginSaveOperation(SaveFileWorker* worker, uint32_t operation, SaveFileRequest* request) {
  if (worker == nullptr) return false;
  // A running operation keeps its status: overwriting it would let a second
  // operation start on the same file.
  if (worker->GetStatus() == SaveFileWorker::kBusy) return false;
  const auto refuse = [worker] {
    worker->status_.store(SaveFileWorker::kFailed, std::memory_order_release);
    return false;
  };
  if (request == nullptr || operation < SaveFileWorker::kFormat ||
      operation > SaveFileWorker::kRead || !worker->folder_set_) {
    return refuse();
  }
  const void* end = std::memchr(request->file_name, '\0', sizeof(request->file_name));
  if (end == nullptr || request->file_name[0] == '\0' ||
      std::strpbrk(request->file_name, "/\\") != nullptr) {
    return refuse();
  }
  if (request->block_count < 0 || (request->block_count > 0 && request->blocks == nullptr)) {
    return refuse();
  }
  uint32_t largest = 0;
  for (int32_t i = 0; i < request->block_count; ++i) {
    const SaveBlock& b = request->blocks[i];
    const bool involved = operation == SaveFileWorker::kFormat || (b.selected && b.data != nullptr);
    if (!involved) continue;
    // A used size above the capacity would overrun the transfer buffer.
    if (operation == SaveFileWorker::kWrite && b.used_size > b.capacity) return refuse();
    largest = std::max(largest, b.capacity);
  }
  if (largest == 0) {
    worker->status_.store(SaveFileWorker::kDone, std::memory_order_release);
    return true;
  }
  const uint64_t needed = static_cast<uint64_t>(largest) + kSaveBlockHeaderBytes;
  if (worker->transfer_size_ < needed) {
    qor::memory::FreeTo(worker->allocator_, worker->transfer_);
    worker->transfer_size_ = 0;
    worker->transfer_ = static_cast<uint8_t*>(qor::memory::AllocateFrom(worker->allocator_, needed, 8));
    if (worker->transfer_ == nullptr) return refuse();
    worker->transfer_size_ = needed;
  }
  worker->operation_ = operation;
  worker->error_.store(SaveFileWorker::kNoError, std::memory_order_relaxed);
  worker->request_ = request;
  worker->status_.store(SaveFileWorker::kBusy, std::memory_order_release);
  StartSaveWorker(worker);
  return true;
}

void StartSaveWorker(SaveFileWorker* worker) {
  if (worker == nullptr) return;
  // The previous thread has ended once the status left 1; joining frees it.
  worker->thread_.Join();
  // Unnamed, normal priority, any processor; the stack size is not applied.
  if (!worker->thread_.Start(&SaveFileWorker::ThreadMain, worker, 0, 0, async::kAllProcessors)) {
    worker->Finish(worker->operation_ == SaveFileWorker::kRead ? SaveFileWorker::kOpenForReadFailed
                                                               : SaveFileWorker::kWriteFailed);
  }
}

void SaveFileWorker::ThreadMain(void* self) { static_cast<SaveFileWorker*>(self)->Run(); }

void SaveFileWorker::Finish(uint32_t error) {
  error_.store(error, std::memory_order_relaxed);
  status_.store(kFailed, std::memory_order_release);
}

void SaveFileWorker::Run() {
  if (const testing::SaveHooks* hooks = save_detail::Hooks().load(std::memory_order_acquire)) {
    if (hooks->on_start) hooks->on_start();
  }
  const std::string path = std::string(folder_) + request_->file_name;
  const bool ok = operation_ == kRead ? RunRead(path.c_str()) : RunWrite(path.c_str());
  if (ok) status_.store(kDone, std::memory_order_release);
}

// Builds the new file beside the save and renames it over the save only once it is
// complete and on disk, so a failure at any point leaves the previous save intact.
bool SaveFileWorker::RunWrite(const char* save_path) {
  const std::string temp = std::string(save_path) + kTemporarySuffix;
  const SaveFileRequest& request = *request_;
  const testing::SaveHooks* hooks = save_detail::Hooks().load(std::memory_order_acquire);
  bool ok = true;
  {
    FileStream out(FileStream::EnginePath{temp.c_str()}, FileStream::kWrite, allocator_);
    ok = out.IsOpened() && CopyExisting(save_path, out) && PadTo(out, request.total_file_size);
    for (int32_t i = 0; ok && i < request.block_count; ++i) {
      const SaveBlock& block = request.blocks[i];
      const uint64_t bytes = BlockBytes(block);
      if (operation_ == kWrite && (!block.selected || block.data == nullptr)) continue;
      std::memset(transfer_, 0, bytes);
      // A selected block of used size 0 is cleared: all zeros read as never written.
      if (operation_ == kWrite && block.used_size != 0) {
        Store32(transfer_, block.used_size);
        std::memcpy(transfer_ + kSaveBlockHeaderBytes, block.data, block.used_size);
        if (check_crc_) {
          Store32(transfer_ + 4,
                  util::NameHashBytes(transfer_ + kSaveBlockHeaderBytes, block.used_size));
        }
        if (scramble_key_ != 0) util::ScrambleWords(transfer_, bytes, scramble_key_);
      }
      if (hooks != nullptr && hooks->before_block_write && !hooks->before_block_write(i)) {
        ok = false;
        break;
      }
      ok = WriteAt(out, SaveBlockOffset(request.blocks, i), transfer_, bytes);
    }
    ok = ok && PadTo(out, request.total_file_size) && out.Sync();
    ok = out.Close() && ok;
  }
  if (ok) {
    const host::os::ReplaceResult replaced = host::os::ReplaceFile(temp.c_str(), save_path);
    // Once renamed, the new file is the save: the write succeeded, only its
    // durability across a crash is in doubt.
    if (replaced == host::os::ReplaceResult::kReplacedNotSynced) {
      std::fprintf(stderr, "save: %s was replaced, but its folder could not be synced\n", save_path);
    }
    ok = host::os::WasReplaced(replaced);
  }
  if (!ok) {
    host::os::RemoveFile(temp.c_str());
    Finish(kWriteFailed);
  }
  return ok;
}

bool SaveFileWorker::RunRead(const char* save_path) {
  const SaveFileRequest& request = *request_;
  for (int32_t i = 0; i < request.block_count; ++i) {
    SaveBlock& block = request.blocks[i];
    if (!block.selected || block.data == nullptr) continue;
    std::memset(block.data, 0, block.capacity);
    block.used_size = 0;
  }
  FileStream in(FileStream::EnginePath{save_path}, FileStream::kReadSync, allocator_);
  if (!in.IsOpened()) {
    Finish(kOpenForReadFailed);
    return false;
  }
  const auto file_size = static_cast<uint64_t>(in.GetSize());
  for (int32_t i = 0; i < request.block_count; ++i) {
    SaveBlock& block = request.blocks[i];
    if (!block.selected || block.data == nullptr) continue;
    const uint64_t offset = SaveBlockOffset(request.blocks, i);
    const uint64_t bytes = BlockBytes(block);
    // Nothing of an earlier block may pass for this one's data.
    std::memset(transfer_, 0, bytes);
    if (offset >= file_size) continue;  // beyond the end: never written
    // A block cut off by the end of the file is read as far as it goes; the check of
    // its used bytes decides whether it is intact.
    const uint64_t available = std::min(bytes, file_size - offset);
    in.Seek(offset);
    if (in.Read(transfer_, available) != available) {
      Finish(kBlockDamaged);
      return false;
    }
    if (Load32(transfer_) == 0 && Load32(transfer_ + 4) == 0) continue;
    if (scramble_key_ != 0) util::ScrambleWords(transfer_, bytes, scramble_key_);
    const uint32_t used = Load32(transfer_);
    const uint32_t crc = Load32(transfer_ + 4);
    // Used bytes past the end of the file were never read: without a CRC nothing else
    // would notice them missing.
    if (used == 0 || used > block.capacity || kSaveBlockHeaderBytes + uint64_t{used} > available ||
        (check_crc_ && util::NameHashBytes(transfer_ + kSaveBlockHeaderBytes, used) != crc)) {
      Finish(kBlockDamaged);
      return false;
    }
    std::memcpy(block.data, transfer_ + kSaveBlockHeaderBytes, used);
    block.used_size = used;
  }
  return true;
}

}  // namespace qor::system
