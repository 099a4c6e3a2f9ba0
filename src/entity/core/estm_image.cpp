#include "entity/core/estm_image.h"

namespace core {

using namespace estm;

void EstmImage::Clear() {
  header_ = nullptr;
  arguments_ = nullptr;
  records_.clear();
  priority_scan_.clear();
  state_count_ = argument_count_ = override_count_ = depth_ = 0;
  states_.Release();
  outer_.Release();
}

bool EstmImage::Load(const void* image, uint64_t size) {
  Clear();
  void* bytes = const_cast<void*>(image);
  if (image == nullptr || !qor::util::IsArchiveImage(image, size) || !outer_.Attach(bytes, size) ||
      outer_.GetEntryCount() != 2) {
    Clear();
    return false;
  }
  uint32_t header_size = 0;
  uint32_t states_size = 0;
  auto* header = static_cast<const uint8_t*>(outer_.GetEntryData(0, &header_size));
  void* states = outer_.GetEntryData(1, &states_size);
  if (header == nullptr || states == nullptr || header_size < kEstmHeaderSize ||
      !qor::util::IsArchiveImage(states, states_size) || !states_.Attach(states, states_size) ||
      LoadU32(header) != kEstmMagic || LoadU32(header + 4) != kEstmVersion) {
    Clear();
    return false;
  }
  const uint64_t n = LoadU32(header + 12);
  // The override count is the byte at 16: the argument count follows at 17.
  const uint64_t m = header[16];
  const uint64_t a = header[17];
  const uint64_t d = header[18];
  // Ids, arguments, override sources (4 bytes each) and override targets (2 bytes each).
  if (n == 0 || d == 0 || n > 0xFFFF || kEstmHeaderSize + 4 * n + 4 * a + 6 * m > header_size ||
      states_.GetEntryCount() != n) {
    Clear();
    return false;
  }
  state_count_ = static_cast<uint32_t>(n);
  argument_count_ = static_cast<uint32_t>(a);
  override_count_ = static_cast<uint32_t>(m);
  depth_ = static_cast<uint32_t>(d);
  header_ = header;
  arguments_ = header + kEstmHeaderSize + 4 * n;
  const uint8_t* sources = header + kEstmHeaderSize + 4 * n + 4 * a;
  const uint8_t* targets = sources + 4 * m;
  bool ok = true;
  for (uint64_t i = 1; ok && i < n; ++i) ok = StateIdAt(static_cast<uint32_t>(i - 1)) < StateIdAt(static_cast<uint32_t>(i));
  for (uint64_t i = 0; ok && i < m; ++i) {
    ok = (i == 0 || LoadU32(sources + 4 * (i - 1)) < LoadU32(sources + 4 * i)) && LoadU16(targets + 2 * i) < n;
  }
  records_.assign(n, nullptr);
  for (uint32_t i = 0; ok && i < n; ++i) {
    uint32_t record_size = 0;
    auto* record = static_cast<const uint8_t*>(states_.GetEntryData(i, &record_size));
    ok = record != nullptr && CheckRecord(i, record, record_size);
    records_[i] = record;
  }
  // Every parent chain must reach an outermost state.
  for (uint32_t i = 0; ok && i < n; ++i) {
    const uint8_t* record = records_[i];
    uint64_t steps = 0;
    while (ok && ParentId(record) != 0) {
      ok = ++steps <= n;
      record = records_[ParentIndex(record)];
    }
  }
  if (!ok) {
    Clear();
    return false;
  }
  priority_scan_.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* transition = Transitions(records_[i]);
    for (uint32_t t = TransitionCount(records_[i]); t != 0; --t, transition = NextTransition(transition)) {
      const uint8_t flags = TransitionFlags(transition);
      if (flags == 0 || (flags & 0x10) != 0) priority_scan_[i] = 1;
    }
  }
  return true;
}

bool EstmImage::CheckRecord(uint32_t index, const uint8_t* record, uint64_t size) const {
  if (size < kEstmRecordHead || StateId(record) != StateIdAt(index) || OwnIndex(record) != index) return false;
  if (ParentId(record) != 0) {
    const uint32_t parent = ParentIndex(record);
    if (parent >= state_count_ || parent == index || StateIdAt(parent) != ParentId(record)) return false;
  }
  const uint64_t enter = EnterSize(record);
  const uint64_t exit = ExitSize(record);
  if (kEstmRecordHead + enter + exit > size) return false;
  if (!CheckActions(EnterActions(record), enter) || !CheckActions(ExitActions(record), exit)) return false;
  const uint8_t* transition = Transitions(record);
  uint64_t left = size - kEstmRecordHead - enter - exit;
  const uint64_t count = TransitionCount(record);
  if (count > left / kEstmTransitionHead) return false;
  for (uint64_t t = 0; t < count; ++t) {
    if (left < kEstmTransitionHead) return false;
    const uint64_t block = ConditionBlockSize(transition);
    if (kEstmTransitionHead + block > left || TransitionTarget(transition) >= state_count_) return false;
    if (!CheckConditions(transition + kEstmTransitionHead, block, ConditionCount(transition), 0)) return false;
    left -= kEstmTransitionHead + block;
    transition += kEstmTransitionHead + block;
  }
  return true;
}

bool EstmImage::CheckActions(const uint8_t* action, uint64_t size) const {
  // The list ends at a negative argument index or at the end of its block.
  while (size >= kEstmActionHead) {
    if (ActionArgument(action) < 0) return true;
    const uint64_t step = kEstmActionHead + ActionDataSize(action);
    if (step > size || static_cast<uint32_t>(ActionArgument(action)) >= argument_count_) return false;
    size -= step;
    action += step;
  }
  return true;
}

bool EstmImage::CheckConditions(const uint8_t* condition, uint64_t size, uint64_t count, uint32_t depth) const {
  if (count > size / kEstmConditionHead) return false;
  for (uint64_t c = 0; c < count; ++c) {
    if (size < kEstmConditionHead) return false;
    const uint64_t data = ConditionDataSize(condition);
    const uint64_t alternatives = AlternativeBlockSize(condition);
    const uint64_t step = kEstmConditionHead + data + alternatives;
    if (step > size) return false;
    const int8_t argument = ConditionArgument(condition);
    if (argument >= 0 && static_cast<uint32_t>(argument) >= argument_count_) return false;
    const uint64_t alternative_count = AlternativeCount(condition);
    if (alternative_count != 0) {
      if (depth + 1 > kEstmMaxAlternativeDepth ||
          !CheckConditions(Alternatives(condition), alternatives, alternative_count, depth + 1)) {
        return false;
      }
    }
    size -= step;
    condition += step;
  }
  return true;
}

int32_t EstmImage::FindIndex(uint32_t id) const {
  if (header_ == nullptr) return -1;
  uint32_t low = 0;
  uint32_t high = state_count_;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const uint32_t value = StateIdAt(mid);
    if (value == id) return static_cast<int32_t>(mid);
    if (value < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return -1;
}

int32_t EstmImage::OverrideTarget(uint32_t id) const {
  if (header_ == nullptr || override_count_ == 0) return -1;
  const uint8_t* sources = header_ + kEstmHeaderSize + 4ull * state_count_ + 4ull * argument_count_;
  uint32_t low = 0;
  uint32_t high = override_count_;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const uint32_t value = LoadU32(sources + 4ull * mid);
    if (value == id) return LoadU16(sources + 4ull * override_count_ + 2ull * mid);
    if (value < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return -1;
}

const uint8_t* EstmImage::Record(uint32_t index) const {
  return header_ != nullptr && index < state_count_ ? records_[index] : nullptr;
}

}  // namespace core
