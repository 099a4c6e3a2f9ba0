#include "app_shell/heap_readings.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine_heaps.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELDRAKE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELDRAKE_SANITIZER_HEAP 1
#endif
#endif
#ifdef VELDRAKE_SANITIZER_HEAP
// The sanitizer runtime's count of the bytes its heap has given and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace app {
namespace {

constexpr uint64_t kUnknown = UINT64_MAX;

void AddHeap(std::vector<HeapReading>* out, const zk::MemoryAllocator* heap) {
  if (heap != nullptr) out->push_back({heap->heap_name(), heap->live_blocks(), heap->live_bytes()});
}

// Bytes the C runtime heap has handed out and not taken back. A sanitizer replaces the
// heap, and answers for its own.
uint64_t CHeapBytes() {
#ifdef VELDRAKE_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

std::vector<HeapReading> ReadHeaps() {
  std::vector<HeapReading> out;
  auto* global = dynamic_cast<qor::memory::BinningAllocatorBase*>(qor::memory::GlobalAllocator());
  if (global != nullptr) {
    const qor::memory::BinningAllocatorBase::Statistics s = global->GetStatistics();
    out.push_back({"OS", s.slots_in_use + s.large_blocks, (s.bin_pages + s.large_pages) * global->page_size()});
  }
  AddHeap(&out, zk::OsHeap());
  AddHeap(&out, zk::ZkHeap());
  for (uint32_t i = 0; i < zk::NumberedHeapCount(); ++i) {
    AddHeap(&out, dynamic_cast<const zk::MemoryAllocator*>(zk::AllocatorAt(i)));
  }
  out.push_back({"C", kUnknown, CHeapBytes()});
  return out;
}

std::vector<uint64_t> ParseHeapReadingFrames(const char* text) {
  std::vector<uint64_t> frames;
  if (text == nullptr) return frames;
  const char* p = text;
  while (*p != '\0') {
    char* end = nullptr;
    if (*p < '0' || *p > '9') break;
    frames.push_back(std::strtoull(p, &end, 10));
    p = end;
    if (*p == ',') {
      ++p;
      if (*p == '\0') break;
    } else if (*p != '\0') {
      break;
    }
  }
  if (*p != '\0') {
    std::fprintf(stderr, "VELDRAKE_HEAP_READINGS: not a list of frame numbers: \"%s\"\n", text);
    return {};
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

void StepHeapReadings(uint64_t frame) {
  static const std::vector<uint64_t> frames = ParseHeapReadingFrames(std::getenv("VELDRAKE_HEAP_READINGS"));
  if (!std::binary_search(frames.begin(), frames.end(), frame)) return;
  for (const HeapReading& r : ReadHeaps()) {
    // One call per line, as the run's progress lines.
    if (r.blocks == kUnknown) {
      std::printf("veldrake: heap %s at frame %llu: - blocks %llu bytes\n", r.name.c_str(),
                  static_cast<unsigned long long>(frame), static_cast<unsigned long long>(r.bytes));
    } else {
      std::printf("veldrake: heap %s at frame %llu: %llu blocks %llu bytes\n", r.name.c_str(),
                  static_cast<unsigned long long>(frame), static_cast<unsigned long long>(r.blocks),
                  static_cast<unsigned long long>(r.bytes));
    }
  }
  std::fflush(stdout);
}

}  // namespace app
