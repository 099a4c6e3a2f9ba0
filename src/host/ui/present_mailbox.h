#pragma once
// Hands presented images from the rendering side to the window. Any thread posts
// its newest image; the message pump on the main thread shows the newest one not
// yet shown (an image never shown is simply replaced), so SDL video calls stay on
// the main thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host::ui {

struct PresentedImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * 4 bytes per row, rows top first
  uint64_t serial = 0;        // 1 for the first image posted
};

class PresentMailbox {
 public:
  static PresentMailbox& Instance();

  // Copies an RGBA8 image whose rows are row_pitch bytes apart.
  void Post(uint32_t width, uint32_t height, const void* rgba, uint32_t row_pitch);
  // Takes the newest image posted since the last take; false when none is new.
  bool Take(PresentedImage* out);
  // A copy of the newest image posted, taken or not (for screenshots at exit).
  bool Last(PresentedImage* out) const;
  uint64_t posted() const { return posted_.load(std::memory_order_acquire); }
  void Clear();

 private:
  mutable std::mutex mutex_;
  PresentedImage pending_;
  PresentedImage last_;
  bool has_pending_ = false;
  std::atomic<uint64_t> posted_{0};
};

}  // namespace host::ui
