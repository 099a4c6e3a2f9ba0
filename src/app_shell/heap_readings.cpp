#include "app_shell/heap_readings.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/core/engine_heaps.h"
#include "engine/core/run_log.h"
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

// The engine frame the stage first came in, kUnknown before.
std::atomic<uint64_t> g_stage_frame{kUnknown};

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

HeapReadingFrames ParseHeapReadingFrames(const char* text) {
  HeapReadingFrames frames;
  if (text == nullptr) return frames;
  constexpr std::string_view kStage = "stage+";
  const char* p = text;
  bool good = true;
  while (*p != '\0') {
    std::vector<uint64_t>* list = &frames.frames;
    if (std::string_view(p).starts_with(kStage)) {
      list = &frames.after_stage;
      p += kStage.size();
    }
    if (*p < '0' || *p > '9') {
      good = false;
      break;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(p, &end, 10);
    if (errno == ERANGE) {
      good = false;
      break;
    }
    list->push_back(value);
    p = end;
    if (*p == ',') {
      ++p;
    } else if (*p != '\0') {
      good = false;
      break;
    }
  }
  if (!good) {
    std::fprintf(stderr, "VELDRAKE_HEAP_READINGS: not a list of frame numbers: \"%s\"\n", text);
    return {};
  }
  std::sort(frames.frames.begin(), frames.frames.end());
  std::sort(frames.after_stage.begin(), frames.after_stage.end());
  return frames;
}

void NoteStageLoadedForHeapReadings(uint64_t frame) {
  uint64_t none = kUnknown;
  g_stage_frame.compare_exchange_strong(none, frame, std::memory_order_relaxed);
}

bool HeapReadingDue(const HeapReadingFrames& frames, uint64_t stage_frame, uint64_t frame) {
  if (std::binary_search(frames.frames.begin(), frames.frames.end(), frame)) return true;
  return stage_frame != kUnknown && frame >= stage_frame &&
         std::binary_search(frames.after_stage.begin(), frames.after_stage.end(), frame - stage_frame);
}

void StepHeapReadings(uint64_t frame) {
  static const HeapReadingFrames frames = ParseHeapReadingFrames(std::getenv("VELDRAKE_HEAP_READINGS"));
  if (!HeapReadingDue(frames, g_stage_frame.load(std::memory_order_relaxed), frame)) return;
  for (const HeapReading& r : ReadHeaps()) {
    // Run lines: an input script's section may start on one (the run's close after its
    // last reading).
    if (r.blocks == kUnknown) {
      zk::LogRunStep("heap %s at frame %llu: - blocks %llu bytes", r.name.c_str(),
                     static_cast<unsigned long long>(frame), static_cast<unsigned long long>(r.bytes));
    } else {
      zk::LogRunStep("heap %s at frame %llu: %llu blocks %llu bytes", r.name.c_str(),
                     static_cast<unsigned long long>(frame), static_cast<unsigned long long>(r.blocks),
                     static_cast<unsigned long long>(r.bytes));
    }
  }
}

}  // namespace app
