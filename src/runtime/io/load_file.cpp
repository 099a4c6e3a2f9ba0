#include "runtime/io/load_file.h"

#include "runtime/io/file_stream.h"
#include "runtime/memory/allocator.h"

namespace qor::io {

namespace {

void* ReadWhole(FileStream& stream, uint64_t* size, memory::AllocatorBase* allocator) {
  if (!stream.IsOpened() || stream.GetSize() <= 0) return nullptr;
  const auto bytes = static_cast<uint64_t>(stream.GetSize());
  void* buffer = qor::memory::AllocateFrom(allocator, bytes, GetDataAlignment());
  if (buffer == nullptr) return nullptr;
  // Anything short of the whole file is a failure, never partial data.
  if (stream.Read(buffer, bytes) != bytes) {
    qor::memory::FreeTo(allocator, buffer);
    return nullptr;
  }
  if (size != nullptr) *size = bytes;
  return buffer;
}

}  // namespace

uint32_t GetDataAlignment() { return 8; }

void* LoadFile(const char* path, uint64_t* size, memory::AllocatorBase* allocator) {
  FileStream stream(path, FileStream::kReadSync, allocator);
  return ReadWhole(stream, size, allocator);
}

void* LoadFileById(uint32_t id, uint64_t* size, memory::AllocatorBase* allocator) {
  FileStream stream(id, FileStream::kReadSync, allocator);
  return ReadWhole(stream, size, allocator);
}

void FreeLoadedFile(void* buffer, memory::AllocatorBase* allocator) { qor::memory::FreeTo(allocator, buffer); }

}  // namespace qor::io
