#pragma once
// Reader of ".estm" state-machine images: a "qARC" archive of a header entry and a
// nested archive of one record per state. Load checks the whole image (counts, sizes,
// indices and every record walk against its block) so that the player can trust it.
#include <cstdint>
#include <vector>

#include "runtime/archive/archive_reader.h"
#include "runtime/archive/byte_order.h"

namespace core {

inline constexpr uint32_t kEstmMagic = 0x4D545365u;  // "eSTM"
inline constexpr uint32_t kEstmVersion = 2;
inline constexpr uint64_t kEstmHeaderSize = 20;
inline constexpr uint64_t kEstmRecordHead = 24;
inline constexpr uint64_t kEstmActionHead = 8;
inline constexpr uint64_t kEstmTransitionHead = 8;
inline constexpr uint64_t kEstmConditionHead = 24;
// Alternatives nest at most this deep; deeper data is rejected.
inline constexpr uint32_t kEstmMaxAlternativeDepth = 8;

// Field readers of the records (all little-endian, any alignment).
namespace estm {
using qor::util::LoadU16;
using qor::util::LoadU32;
inline uint32_t StateId(const uint8_t* r) { return LoadU32(r); }
inline uint32_t ParentId(const uint8_t* r) { return LoadU32(r + 4); }
inline uint16_t OwnIndex(const uint8_t* r) { return LoadU16(r + 8); }
inline uint16_t ParentIndex(const uint8_t* r) { return LoadU16(r + 10); }
inline uint32_t TransitionCount(const uint8_t* r) { return LoadU32(r + 12); }
inline uint32_t EnterSize(const uint8_t* r) { return LoadU32(r + 16); }
inline uint32_t ExitSize(const uint8_t* r) { return LoadU32(r + 20); }
inline const uint8_t* EnterActions(const uint8_t* r) { return r + kEstmRecordHead; }
inline const uint8_t* ExitActions(const uint8_t* r) { return r + kEstmRecordHead + EnterSize(r); }
inline const uint8_t* Transitions(const uint8_t* r) { return r + kEstmRecordHead + uint64_t{EnterSize(r)} + ExitSize(r); }

inline uint32_t ActionHash(const uint8_t* a) { return LoadU32(a); }
inline uint16_t ActionDataSize(const uint8_t* a) { return LoadU16(a + 4); }
inline int8_t ActionArgument(const uint8_t* a) { return static_cast<int8_t>(a[6]); }

inline uint16_t TransitionTarget(const uint8_t* t) { return LoadU16(t); }
inline uint8_t TransitionFlags(const uint8_t* t) { return t[2]; }
inline uint8_t TransitionMode(const uint8_t* t) { return t[3]; }
inline uint16_t ConditionCount(const uint8_t* t) { return LoadU16(t + 4); }
inline uint16_t ConditionBlockSize(const uint8_t* t) { return LoadU16(t + 6); }
inline const uint8_t* NextTransition(const uint8_t* t) { return t + kEstmTransitionHead + ConditionBlockSize(t); }

inline uint32_t ConditionHash(const uint8_t* c) { return LoadU32(c); }
inline uint32_t ConditionArgumentValue(const uint8_t* c) { return LoadU32(c + 4); }
inline uint32_t AlternativeBlockSize(const uint8_t* c) { return LoadU32(c + 12); }
inline uint32_t AlternativeCount(const uint8_t* c) { return LoadU32(c + 16); }
inline uint16_t ConditionDataSize(const uint8_t* c) { return LoadU16(c + 20); }
inline int8_t ConditionArgument(const uint8_t* c) { return static_cast<int8_t>(c[22]); }
inline const uint8_t* Alternatives(const uint8_t* c) { return c + kEstmConditionHead + ConditionDataSize(c); }
inline const uint8_t* NextCondition(const uint8_t* c) {
  return Alternatives(c) + AlternativeBlockSize(c);
}
}  // namespace estm

class EstmImage {
 public:
  EstmImage() = default;
  EstmImage(const EstmImage&) = delete;
  EstmImage& operator=(const EstmImage&) = delete;

  // False, leaving the image empty, on any malformed value.
  bool Load(const void* image, uint64_t size);
  bool loaded() const { return header_ != nullptr; }

  uint32_t initial_state() const { return header_ != nullptr ? estm::LoadU32(header_ + 8) : 0; }
  uint32_t state_count() const { return state_count_; }
  uint32_t argument_count() const { return argument_count_; }
  uint32_t depth() const { return depth_; }
  uint32_t StateIdAt(uint32_t index) const { return estm::LoadU32(header_ + kEstmHeaderSize + 4ull * index); }
  uint32_t Argument(uint32_t index) const { return estm::LoadU32(arguments_ + 4ull * index); }
  const uint8_t* argument_table() const { return arguments_; }
  // Binary search; -1 when absent or not loaded.
  int32_t FindIndex(uint32_t id) const;
  // The paired target index of an override source id, -1 when none.
  int32_t OverrideTarget(uint32_t id) const;
  const uint8_t* Record(uint32_t index) const;
  // True when a transition of the state is disabled (flags 0) or a priority one: only then
  // has the priority scan anything to do over the state's transitions.
  bool NeedsPriorityScan(uint32_t index) const { return priority_scan_[index] != 0; }

 private:
  bool CheckRecord(uint32_t index, const uint8_t* record, uint64_t size) const;
  bool CheckActions(const uint8_t* actions, uint64_t size) const;
  bool CheckConditions(const uint8_t* conditions, uint64_t size, uint64_t count, uint32_t depth) const;
  void Clear();

  qor::util::ArchiveReader outer_;
  qor::util::ArchiveReader states_;
  const uint8_t* header_ = nullptr;
  const uint8_t* arguments_ = nullptr;
  std::vector<const uint8_t*> records_;
  std::vector<uint8_t> priority_scan_;
  uint32_t state_count_ = 0;
  uint32_t argument_count_ = 0;
  uint32_t override_count_ = 0;
  uint32_t depth_ = 0;
};

}  // namespace core
