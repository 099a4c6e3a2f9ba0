#pragma once
// Reading a talk file image in place: entry 0 is the header (a sound bank id in its first
// four bytes when it has them), entry 1 the records (whole 76-byte records only).
#include <cstdint>

#include "story/talk/talk_record.h"

namespace app::game::action {

struct TalkFileView {
  const uint8_t* header = nullptr;
  uint32_t header_size = 0;
  TalkRecords records;
  // 0 when the header is missing or shorter than 4 bytes.
  uint32_t SoundBankId() const;
};

// False for an image that is no valid archive or has no records entry.
bool ReadTalkFile(void* image, uint64_t size, TalkFileView* out);

}  // namespace app::game::action
