#include "story/talk/talk_file.h"

#include <cstring>

#include "runtime/archive/archive_reader.h"

namespace app::game::action {

uint32_t TalkFileView::SoundBankId() const {
  if (header == nullptr || header_size < 4) return 0;
  uint32_t id;
  std::memcpy(&id, header, 4);
  return id;
}

bool ReadTalkFile(void* image, uint64_t size, TalkFileView* out) {
  *out = TalkFileView{};
  qor::util::ArchiveReader reader;
  if (image == nullptr || !reader.Attach(image, size)) return false;
  uint32_t records_size = 0;
  const auto* records = static_cast<const uint8_t*>(reader.GetEntryData(1, &records_size));
  if (records == nullptr || records_size < kTalkRecordSize) return false;
  uint32_t header_size = 0;
  out->header = static_cast<const uint8_t*>(reader.GetEntryData(0, &header_size));
  out->header_size = out->header != nullptr ? header_size : 0;
  out->records = TalkRecords{records, records_size / kTalkRecordSize};
  return true;
}

}  // namespace app::game::action
