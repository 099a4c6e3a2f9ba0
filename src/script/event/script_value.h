#pragma once
// A variable of an event script or of its system: a kind, a flag byte and an 8-byte
// payload. The script interface stores integers (kind 1) and reads integers and floats.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace app::system::script {

class ScriptValue {
 public:
  enum Kind : uint8_t {
    kEmpty = 0,
    kInteger = 1,
    kFloat = 2,
    kWord = 3,
    kPointer = 4,
    kPointer2 = 5,
    kOwnedText = 6,
    kSmall = 7,
    kSmallAndWord = 8,
    kSmallAndWord2 = 9,
  };
  static constexpr uint8_t kOwnsBlock = 1;

  ScriptValue() = default;
  ScriptValue(const ScriptValue& other) { CopyFrom(other); }
  ScriptValue(ScriptValue&& other) noexcept { *this = std::move(other); }
  ScriptValue& operator=(const ScriptValue& other);
  ScriptValue& operator=(ScriptValue&& other) noexcept;
  ~ScriptValue() { Reset(); }

  static ScriptValue Integer(int32_t value);
  static ScriptValue Float(float value);
  static ScriptValue Text(std::string_view text);

  uint8_t kind() const { return kind_; }
  uint8_t flags() const { return flags_; }
  // Kind 1 as stored, kind 2 truncated towards zero, anything else 0.
  int32_t AsInteger() const;
  std::string_view text() const;
  // Frees an owned block and empties the value.
  void Reset();

 private:
  void CopyFrom(const ScriptValue& other);

  uint8_t kind_ = kEmpty;
  uint8_t flags_ = 0;
  uint8_t reserved_ = 0;
  uint8_t small_ = 0;
  union Payload {
    uint32_t word;
    float real;
    void* pointer;
  } payload_{};
};

// Variables by key: a sorted array, unique keys, searched by binary search.
class ScriptVariables {
 public:
  explicit ScriptVariables(uint32_t first_capacity) { entries_.reserve(first_capacity); }
  const ScriptValue* Find(uint32_t key) const;
  // Inserts when absent; an existing value stays. True when inserted.
  bool SetOrLoad(uint32_t key, const ScriptValue& value);
  // Overwrites an existing value; a missing key stays missing. True when present.
  bool Set(uint32_t key, const ScriptValue& value);
  void Remove(uint32_t key);
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }

 private:
  using Entry = std::pair<uint32_t, ScriptValue>;
  std::vector<Entry>::iterator Lower(uint32_t key);
  std::vector<Entry> entries_;
};

}  // namespace app::system::script
