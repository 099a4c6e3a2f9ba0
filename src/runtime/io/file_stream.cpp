#include "runtime/io/file_stream.h"

#include <cstdio>
#include <new>

#include "runtime/io/c_file_backend.h"
#include "runtime/memory/allocator.h"
#include "runtime/io/kit_file_backend.h"

namespace qor::io {

namespace {

template <typename T>
T* NewFrom(memory::AllocatorBase* allocator) {
  void* memory = qor::memory::AllocateFrom(allocator, sizeof(T), alignof(T));
  return memory != nullptr ? new (memory) T() : nullptr;
}

template <typename T>
void DeleteFrom(memory::AllocatorBase* allocator, T*& object) {
  if (object == nullptr) return;
  object->~T();
  qor::memory::FreeTo(allocator, object);
  object = nullptr;
}

}  // namespace

FileStream::FileStream(const char* path, uint32_t mode, memory::AllocatorBase* allocator)
    : allocator_(allocator), mode_(mode) {
  Open(path, false);
}

FileStream::FileStream(EnginePath path, uint32_t mode, memory::AllocatorBase* allocator)
    : allocator_(allocator), mode_(mode) {
  Open(path.path, true);
}

FileStream::FileStream(uint32_t file_id, uint32_t mode, memory::AllocatorBase* allocator)
    : allocator_(allocator), mode_(mode), file_id_(static_cast<int32_t>(file_id)) {
  if (mode > kReadAsync) return;
  kit_ = NewFrom<KitFileBackend>(allocator_);
  opened_ = kit_ != nullptr && kit_->OpenId(file_id, mode);
}

FileStream::~FileStream() {
  Close();
  DeleteFrom(allocator_, kit_);
  DeleteFrom(allocator_, cfile_);
}

void FileStream::Open(const char* path, bool engine_path) {
  if (path == nullptr || mode_ > kReadWrite) return;
  std::snprintf(path_, sizeof(path_), "%s", path);
  if (mode_ <= kReadAsync) {
    kit_ = NewFrom<KitFileBackend>(allocator_);
    opened_ = kit_ != nullptr && kit_->OpenPath(path, mode_, engine_path);
    return;
  }
  char resolved[kMaxPath];
  const bool ok = engine_path ? ResolveEnginePath(resolved, sizeof(resolved), path)
                              : ResolveAssetPath(resolved, sizeof(resolved), path);
  if (!ok) return;
  cfile_ = NewFrom<CFileBackend>(allocator_);
  opened_ = cfile_ != nullptr && cfile_->Open(resolved, mode_);
}

int64_t FileStream::GetSize() const {
  if (kit_ != nullptr) return kit_->size();
  return cfile_ != nullptr ? cfile_->size() : -1;
}

int64_t FileStream::GetPosition() const {
  if (kit_ != nullptr) return kit_->position();
  return cfile_ != nullptr ? cfile_->position() : 0;
}

int32_t FileStream::GetState() const {
  if (kit_ != nullptr) return kit_->state();
  return cfile_ != nullptr ? cfile_->state() : CFileBackend::kFailed;
}

uint64_t FileStream::Read(void* buffer, uint64_t size) {
  if (!opened_) return 0;
  if (kit_ != nullptr) return kit_->Read(buffer, size);
  return cfile_ != nullptr ? cfile_->Read(buffer, size) : 0;
}

uint64_t FileStream::ReadAsync(void* buffer, uint64_t size) {
  if (!opened_ || kit_ == nullptr) return 0;
  return kit_->ReadAsync(buffer, size);
}

void FileStream::Poll() {
  if (opened_ && kit_ != nullptr && mode_ == kReadAsync) kit_->Poll();
}

void FileStream::Seek(uint64_t position) {
  if (!opened_) return;
  if (kit_ != nullptr) kit_->Seek(position);
  if (cfile_ != nullptr) cfile_->Seek(position);
}

uint64_t FileStream::Write(const void* buffer, uint64_t size) {
  if (!opened_ || cfile_ == nullptr) return 0;
  const uint64_t written = cfile_->Write(buffer, size);
  bytes_written_ += written;
  return written;
}

bool FileStream::Sync() { return opened_ && cfile_ != nullptr && cfile_->Sync(); }

bool FileStream::Close() {
  if (kit_ != nullptr) kit_->Close();
  return cfile_ == nullptr || cfile_->Close();
}

}  // namespace qor::io
