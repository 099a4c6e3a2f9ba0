#include "story/cut/cut_data.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/name_hash.h"

namespace app::game::action {
namespace {

uint32_t LoadWord(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

void StoreWord(uint8_t* p, uint32_t word) { std::memcpy(p, &word, sizeof(word)); }
void StoreFloat(uint8_t* p, float value) { std::memcpy(p, &value, sizeof(value)); }

}  // namespace

uint32_t CutHeader::ModelId(uint32_t i) const { return i < model_count ? LoadWord(models + 8 * uint64_t{i}) : 0; }
uint32_t CutHeader::InstanceCount(uint32_t i) const {
  return i < model_count ? LoadWord(models + 8 * uint64_t{i} + 4) : 0;
}

bool ReadCutHeader(const void* data, uint64_t size, CutHeader* header) {
  *header = {};
  if (data == nullptr || size < kCutHeaderSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t count = LoadWord(bytes + 12);
  if ((size - kCutHeaderSize) / 8 < count) return false;
  std::memcpy(&header->length_frames, bytes + 8, sizeof(float));
  header->model_count = count;
  header->models = bytes + kCutHeaderSize;
  return true;
}

uint32_t CutModelInstanceKey(uint32_t model_id, uint32_t instance) {
  // Formatted into a 3-byte buffer: from index 16 on only "_" and the first digit remain.
  char suffix[3];
  std::snprintf(suffix, sizeof(suffix), "_%x", instance);
  return qor::util::NameHashContinue(suffix, model_id);
}

CutStream OpenCutCommandStream(const qor::util::ArchiveReader& cut, qor::util::ArchiveReader* reader,
                               qor::memory::AllocatorBase* allocator) {
  reader->Release();
  uint32_t outer_size = 0;
  void* outer_image = cut.FindById(kCutCommandArchiveId, &outer_size);
  qor::util::ArchiveReader outer;
  if (outer_image == nullptr || !outer.Attach(outer_image, outer_size)) return {};
  uint32_t inner_size = 0;
  void* inner = outer.FindById(kCutStreamArchiveId, &inner_size);
  if (inner == nullptr || !reader->Open(inner, inner_size, allocator)) return {};
  uint32_t size = 0;
  void* stream = reader->GetEntryData(0, &size);
  if (stream == nullptr) return {};
  return {static_cast<const uint8_t*>(stream), size};
}

CutCommandWriter::CutCommandWriter(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::StaticAllocator()),
      buffer_(static_cast<uint8_t*>(allocator_->Allocate(kCapacity, 16))),
      used_(0) {
  std::memset(buffer_, 0, kCapacity);
  WriteTerminator(app::system::script::kCutStreamPrefix);
}

CutCommandWriter::~CutCommandWriter() { allocator_->Free(buffer_); }

void CutCommandWriter::WriteTerminator(uint32_t at) {
  StoreWord(buffer_ + at, 0);
  StoreWord(buffer_ + at + 4, 0);
  StoreFloat(buffer_ + at + 8, -1.0f);
  StoreWord(buffer_ + at + 12, 0);
  used_ = at + static_cast<uint32_t>(app::system::script::kCutRecordHead);
}

bool CutCommandWriter::Append(uint32_t kind, float time_ratio, const void* payload, uint16_t size) {
  constexpr uint32_t kHead = static_cast<uint32_t>(app::system::script::kCutRecordHead);
  const uint32_t start = used_ - kHead;  // the terminator's place
  if (uint64_t{start} + kHead + size + kHead > kCapacity) return false;
  StoreWord(buffer_ + start, kind);
  StoreWord(buffer_ + start + 4, 0);
  StoreFloat(buffer_ + start + 8, time_ratio);
  const uint32_t size_word = size;
  StoreWord(buffer_ + start + 12, size_word);
  if (size != 0) std::memcpy(buffer_ + start + kHead, payload, size);
  WriteTerminator(start + kHead + size);
  return true;
}

bool CutCommandWriter::AppendCameraBodyCommand(float time_ratio, float x, float y, float z, float fovy,
                                               float ip_frame) {
  const float payload[5] = {x, y, z, fovy, ip_frame};
  return Append(kCutCameraEye, time_ratio, payload, sizeof(payload));
}

bool CutCommandWriter::AppendCameraTargetCommand(float time_ratio, float x, float y, float z, float ip_frame) {
  const float payload[4] = {x, y, z, ip_frame};
  return Append(kCutCameraTarget, time_ratio, payload, sizeof(payload));
}

bool CutCommandWriter::AppendMotionCurrentPlayCommand(float time_ratio, uint32_t cut_model_id, uint32_t motion_id,
                                                      float ip_frame) {
  // Truncated towards zero; a script's value past the 32-bit range saturates and NaN gives
  // 0, rather than a conversion the language leaves undefined.
  int32_t frames = 0;
  if (ip_frame >= 2147483647.0f) {
    frames = INT32_MAX;
  } else if (ip_frame <= -2147483648.0f) {
    frames = INT32_MIN;
  } else if (ip_frame == ip_frame) {
    frames = static_cast<int32_t>(ip_frame);
  }
  const uint32_t payload[3] = {cut_model_id, motion_id, static_cast<uint32_t>(frames)};
  return Append(kCutCurrentMotion, time_ratio, payload, sizeof(payload));
}

}  // namespace app::game::action
