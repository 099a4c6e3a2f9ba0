#include "host/ui/present_mailbox.h"

#include <cstring>

namespace host::ui {

PresentMailbox& PresentMailbox::Instance() {
  static PresentMailbox mailbox;
  return mailbox;
}

void PresentMailbox::Post(uint32_t width, uint32_t height, const void* rgba, uint32_t row_pitch) {
  const size_t row = static_cast<size_t>(width) * 4;
  if (!rgba || row_pitch < row) return;
  // Copy outside the lock into a buffer of our own, then swap it in.
  PresentedImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(row * height);
  const auto* src = static_cast<const uint8_t*>(rgba);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(image.rgba.data() + y * row, src + static_cast<size_t>(y) * row_pitch, row);
  std::lock_guard<std::mutex> lock(mutex_);
  image.serial = posted_.load(std::memory_order_relaxed) + 1;
  last_ = image;
  pending_ = std::move(image);
  has_pending_ = true;
  posted_.store(pending_.serial, std::memory_order_release);
}

bool PresentMailbox::Take(PresentedImage* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!has_pending_) return false;
  *out = std::move(pending_);
  pending_ = {};
  has_pending_ = false;
  return true;
}

bool PresentMailbox::Last(PresentedImage* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (last_.serial == 0) return false;
  *out = last_;
  return true;
}

void PresentMailbox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = last_ = {};
  has_pending_ = false;
  posted_.store(0, std::memory_order_release);
}

}  // namespace host::ui
