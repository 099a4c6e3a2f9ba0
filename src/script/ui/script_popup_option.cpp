#include "script/ui/script_popup_option.h"

#include <mutex>

namespace app::system {

namespace {

struct Guard {
  explicit Guard(qor::async::CriticalSection& l) : lock(l) { lock.Enter(); }
  ~Guard() { lock.Leave(); }
  qor::async::CriticalSection& lock;
};

}  // namespace

ScriptUIPopupOption::ScriptUIPopupOption(uint32_t int_count, uint32_t float_count, uint32_t text_count)
    : text_count_(text_count), int_count_(int_count), float_count_(float_count) {
  if (text_count_ != 0) {
    texts_ = new char16_t[text_count_][kScriptTextUnits]();
    RegisterTextOwner(texts_[0], size_t(text_count_) * kScriptTextUnits);
  }
  if (int_count_ != 0) ints_ = new int32_t[int_count_]();
  if (float_count_ != 0) floats_ = new float[float_count_]();
}

ScriptUIPopupOption::~ScriptUIPopupOption() { Empty(); }

void ScriptUIPopupOption::Empty() {
  Guard guard(lock_);
  if (texts_ != nullptr) UnregisterTextOwner(texts_[0]);
  delete[] texts_;
  delete[] ints_;
  delete[] floats_;
  texts_ = nullptr, ints_ = nullptr, floats_ = nullptr;
  text_count_ = int_count_ = float_count_ = 0;
}

void ScriptUIPopupOption::SetText(uint32_t i, const char16_t* text) {
  Guard guard(lock_);
  if (i < text_count_) CopyText(texts_[i], text);
}

const char16_t* ScriptUIPopupOption::GetText(uint32_t i) {
  Guard guard(lock_);
  return i < text_count_ ? texts_[i] : nullptr;
}

void ScriptUIPopupOption::SetInt(uint32_t i, int32_t v) {
  Guard guard(lock_);
  if (i < int_count_) ints_[i] = v;
}

int32_t ScriptUIPopupOption::GetInt(uint32_t i) {
  Guard guard(lock_);
  return i < int_count_ ? ints_[i] : 0;
}

void ScriptUIPopupOption::SetFloat(uint32_t i, float v) {
  Guard guard(lock_);
  if (i < float_count_) floats_[i] = v;
}

float ScriptUIPopupOption::GetFloat(uint32_t i) {
  Guard guard(lock_);
  return i < float_count_ ? floats_[i] : 0.0f;
}

}  // namespace app::system
