// Cue-sheet images: wrapped "qACB" images and bare cue-sheet data.
#include <cstring>

#include "effects_sound/sound/sound_layer.h"
#include "runtime/archive/byte_order.h"
#include "runtime/name_hash.h"

namespace app::system {

namespace {

constexpr uint8_t kMagic[4] = {'q', 'A', 'C', 'B'};
constexpr uint64_t kHeaderBytes = 20;

uint32_t ReadU32(const uint8_t* p) { return qor::util::LoadU32(p, false); }

}  // namespace

int32_t SoundLayer::LoadCueSheetImage(const void* image, uint64_t size, const char* name, const char* wave_bank_name,
                                      uint32_t id) {
  const auto* p = static_cast<const uint8_t*>(image);
  if (p != nullptr && size >= 4 && std::memcmp(p, kMagic, 4) == 0) {
    // The header is trusted only where it lies inside the image: the data offset past
    // the header and not past the total, the total not past the image, and the wave
    // bank name terminated before the data.
    if (size < kHeaderBytes) return -1;
    const uint64_t total = ReadU32(p + 4);
    const int64_t offset = static_cast<int32_t>(ReadU32(p + 8));
    if (offset < static_cast<int64_t>(kHeaderBytes) || static_cast<uint64_t>(offset) > total || total > size) return -1;
    const auto data_offset = static_cast<uint64_t>(offset);
    const char* bank_name = reinterpret_cast<const char*>(p + kHeaderBytes);
    if (std::memchr(bank_name, 0, data_offset - kHeaderBytes) == nullptr) return -1;
    return LoadCueSheet(ReadU32(p + 12), p + data_offset, total - data_offset, bank_name, ReadU32(p + 16));
  }
  const uint32_t bank_id = id != 0xFFFFFFFFu ? id : qor::util::FileNameId(name != nullptr ? name : "");
  return LoadCueSheet(bank_id, image, size, wave_bank_name, 0xFFFFFFFFu);
}

int32_t SoundLayer::LoadCueSheetResource(const void* image, uint64_t size, const char* name, uint32_t id) {
  return LoadCueSheetImage(image, size, name, nullptr, id);
}

}  // namespace app::system
