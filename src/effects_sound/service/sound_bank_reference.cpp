#include "effects_sound/service/sound_bank_reference.h"

#include <cstring>

#include "effects_sound/sound/sound_layer.h"
#include "runtime/archive/byte_order.h"
#include "runtime/archive/sorted_search.h"

namespace app::system {

using qor::util::LoadU32;

bool SoundBankReference::Read(const void* image, uint64_t size) {
  Clear();
  const auto* p = static_cast<const uint8_t*>(image);
  if (p == nullptr || size < 16 || LoadU32(p) != kSoundBankReferenceMagic) return false;
  const uint64_t n = LoadU32(p + 4);
  const uint64_t name_offset = 16 + 12 * n;
  if (name_offset > size) return false;
  const uint64_t sheet_size = LoadU32(p + 8);
  const uint64_t sheet_offset = LoadU32(p + 12 + 12 * n);
  if (sheet_offset > size || sheet_size > size - sheet_offset) return false;
  const void* nul = std::memchr(p + name_offset, 0, size - name_offset);
  if (nul == nullptr) return false;
  for (uint64_t i = 1; i < n; ++i) {
    if (LoadU32(p + 12 + 4 * i) < LoadU32(p + 12 + 4 * (i - 1))) return false;
  }
  tables_ = p + 12;
  cue_sheet_ = p + sheet_offset;
  wave_bank_name_ = reinterpret_cast<const char*>(p + name_offset);
  count_ = static_cast<uint32_t>(n);
  cue_sheet_size_ = static_cast<uint32_t>(sheet_size);
  valid_ = true;
  return true;
}

int64_t SoundBankReference::Find(uint32_t sound_id) const {
  return qor::util::FindSortedWord(count_, sound_id, [&](int64_t i) { return SoundIdAt(static_cast<uint32_t>(i)); });
}

uint32_t SoundBankReference::SoundIdAt(uint32_t index) const {
  return index < count_ ? LoadU32(tables_ + 4 * uint64_t{index}) : 0xFFFFFFFFu;
}

uint32_t SoundBankReference::CueAt(uint32_t index) const {
  return index < count_ ? LoadU32(tables_ + 4 * (uint64_t{count_} + index)) : 0xFFFFFFFFu;
}

uint32_t SoundBankReference::PoolAt(uint32_t index) const {
  return index < count_ ? LoadU32(tables_ + 4 * (2 * uint64_t{count_} + index)) : 0xFFFFFFFFu;
}

uint32_t SoundBankReference::LoadCueSheet(SoundLayer* layer) const {
  if (!valid_ || layer == nullptr) return 0xFFFFFFFFu;
  const int32_t bank = layer->LoadCueSheet(0, cue_sheet_, cue_sheet_size_, wave_bank_name_, 0xFFFFFFFFu);
  return bank < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bank);
}

}  // namespace app::system
