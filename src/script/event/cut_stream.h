#pragma once
// Cut command streams: the record images of cut scenes and their subtitles. An image
// holds 8 leading bytes that are not read, then records of a 16-byte head {kind, 0, time
// as a ratio of the cut's length, payload size, 0} and their payloads, up to a terminator
// {0, 0, -1.0, 0}. Streams are walked by offset inside their image: a record whose head or
// payload would cross the image end ends the stream like a terminator, so a stream that
// lost its terminator never reads past its bytes. Inline: the subtitle and command
// playback walk them every frame.
#include <cstdint>
#include <cstring>

namespace app::system::script {

inline constexpr uint64_t kCutStreamPrefix = 8;
inline constexpr uint64_t kCutRecordHead = 16;

struct CutRecord {
  uint32_t kind = 0;
  float time = -1.0f;
  uint16_t size = 0;
  const uint8_t* payload = nullptr;
};

// One stream image; empty when `base` is null.
struct CutStream {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
  bool empty() const { return base == nullptr; }
};

inline uint32_t LoadCutWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline float CutWordFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

// The record at `offset`. False when the stream ends there: no stream, a negative, NaN or
// infinite time (no ratio would ever pass it), or a head or payload past the image end.
inline bool PeekCutRecord(const CutStream& stream, uint64_t offset, CutRecord* record) {
  if (stream.base == nullptr || offset > stream.size || stream.size - offset < kCutRecordHead) return false;
  const uint8_t* head = stream.base + offset;
  const float time = CutWordFloat(LoadCutWord(head + 8));
  if (!(time >= 0.0f) || time > 3.402823466e38f) return false;
  const uint16_t size = static_cast<uint16_t>(head[12] | head[13] << 8);
  if (stream.size - offset - kCutRecordHead < size) return false;
  record->kind = LoadCutWord(head);
  record->time = time;
  record->size = size;
  record->payload = head + kCutRecordHead;
  return true;
}

// Little-endian reads inside a payload; 0 past its size.
inline uint32_t CutPayloadWord(const CutRecord& record, uint32_t offset) {
  return uint64_t{offset} + 4 <= record.size ? LoadCutWord(record.payload + offset) : 0;
}
inline float CutPayloadFloat(const CutRecord& record, uint32_t offset) {
  return CutWordFloat(CutPayloadWord(record, offset));
}
inline uint8_t CutPayloadByte(const CutRecord& record, uint32_t offset) {
  return offset < record.size ? record.payload[offset] : 0;
}

}  // namespace app::system::script
