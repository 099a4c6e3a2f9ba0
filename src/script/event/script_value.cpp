#include "script/event/script_value.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory/allocator.h"

namespace app::system::script {

namespace {

// An owned text: the allocator that made the block, the length, then the characters.
struct TextBlock {
  qor::memory::AllocatorBase* allocator;
  uint64_t length;
  char* chars() { return reinterpret_cast<char*>(this + 1); }
};

TextBlock* MakeText(std::string_view text) {
  qor::memory::AllocatorBase* allocator = qor::memory::GlobalAllocator();
  auto* block = static_cast<TextBlock*>(allocator->Allocate(sizeof(TextBlock) + text.size() + 1, alignof(TextBlock)));
  block->allocator = allocator;
  block->length = text.size();
  if (!text.empty()) std::memcpy(block->chars(), text.data(), text.size());
  block->chars()[text.size()] = '\0';
  return block;
}

}  // namespace

ScriptValue& ScriptValue::operator=(const ScriptValue& other) {
  if (this != &other) {
    Reset();
    CopyFrom(other);
  }
  return *this;
}

ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept {
  if (this != &other) {
    Reset();
    kind_ = other.kind_;
    flags_ = other.flags_;
    small_ = other.small_;
    payload_ = other.payload_;
    other.kind_ = kEmpty;
    other.flags_ = 0;
    other.payload_.pointer = nullptr;
  }
  return *this;
}

ScriptValue ScriptValue::Integer(int32_t value) {
  ScriptValue v;
  v.kind_ = kInteger;
  v.payload_.word = static_cast<uint32_t>(value);
  return v;
}

ScriptValue ScriptValue::Float(float value) {
  ScriptValue v;
  v.kind_ = kFloat;
  v.payload_.real = value;
  return v;
}

ScriptValue ScriptValue::Text(std::string_view text) {
  ScriptValue v;
  v.kind_ = kOwnedText;
  v.flags_ = kOwnsBlock;
  v.payload_.pointer = MakeText(text);
  return v;
}

int32_t ScriptValue::AsInteger() const {
  if (kind_ == kInteger) return static_cast<int32_t>(payload_.word);
  if (kind_ == kFloat) {
    const float f = payload_.real;
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;  // NaN and values out of range
    return static_cast<int32_t>(f);
  }
  return 0;
}

std::string_view ScriptValue::text() const {
  if (kind_ != kOwnedText || payload_.pointer == nullptr) return {};
  auto* block = static_cast<TextBlock*>(payload_.pointer);
  return {block->chars(), static_cast<size_t>(block->length)};
}

void ScriptValue::Reset() {
  if ((flags_ & kOwnsBlock) != 0 && payload_.pointer != nullptr) {
    auto* block = static_cast<TextBlock*>(payload_.pointer);
    block->allocator->Free(block);
  }
  kind_ = kEmpty;
  flags_ = 0;
  small_ = 0;
  payload_.pointer = nullptr;
}

void ScriptValue::CopyFrom(const ScriptValue& other) {
  kind_ = other.kind_;
  flags_ = other.flags_;
  small_ = other.small_;
  payload_ = other.payload_;
  if ((other.flags_ & kOwnsBlock) != 0 && other.payload_.pointer != nullptr) payload_.pointer = MakeText(other.text());
}

std::vector<ScriptVariables::Entry>::iterator ScriptVariables::Lower(uint32_t key) {
  return std::lower_bound(entries_.begin(), entries_.end(), key,
                          [](const Entry& e, uint32_t k) { return e.first < k; });
}

const ScriptValue* ScriptVariables::Find(uint32_t key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, uint32_t k) { return e.first < k; });
  return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

bool ScriptVariables::SetOrLoad(uint32_t key, const ScriptValue& value) {
  auto it = Lower(key);
  if (it != entries_.end() && it->first == key) return false;
  entries_.insert(it, Entry{key, value});
  return true;
}

bool ScriptVariables::Set(uint32_t key, const ScriptValue& value) {
  auto it = Lower(key);
  if (it == entries_.end() || it->first != key) return false;
  it->second = value;
  return true;
}

void ScriptVariables::Remove(uint32_t key) {
  auto it = Lower(key);
  if (it != entries_.end() && it->first == key) entries_.erase(it);
}

}  // namespace app::system::script
