#include "script/ui/script_ui_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/name_hash.h"
#include "script/event/script_links.h"
#include "script/ui/script_ref_type.h"

namespace app::system {

using namespace AngelScript;

namespace {

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s != 0; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
  return out;
}

const char16_t* MessageOf(const std::string& key) {
  ScriptEngineLink* link = GetScriptEngineLink();
  const zk::MessageTables tables = link != nullptr ? link->message_tables() : zk::MessageTables{};
  return zk::FindMessageText(tables, key.empty() ? 0 : qor::util::NameHash(std::string_view(key)));
}

}  // namespace

void ReplaceAllCut(char16_t* text, size_t capacity, const char16_t* find, const char16_t* replacement) {
  if (capacity == 0 || find == nullptr || find[0] == 0) return;
  const std::u16string pattern(find);
  const std::u16string with(replacement != nullptr ? replacement : u"");
  std::u16string source(text);
  std::u16string result;
  size_t at = 0;
  for (size_t hit; (hit = source.find(pattern, at)) != std::u16string::npos; at = hit + pattern.size()) {
    result.append(source, at, hit - at).append(with);
  }
  result.append(source, at, std::u16string::npos);
  const size_t n = std::min(result.size(), capacity - 1);
  result.copy(text, n);
  text[n] = 0;
}

ScriptUIText::ScriptUIText(const char16_t* message, const Value* values, uint32_t count) {
  CopyText(text_, message);
  for (uint32_t k = 0; k < count; ++k) {
    char placeholder[16];
    std::snprintf(placeholder, sizeof placeholder, "%%%u%%", k + 1);
    std::u16string value;
    if (values[k].is_text) {
      value = values[k].text != nullptr ? values[k].text : u"";
    } else {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%i", values[k].number);
      value = Widen(digits);
    }
    ReplaceAllCut(text_, kScriptTextUnits, Widen(placeholder).c_str(), value.c_str());
  }
  RegisterTextOwner(text_, kScriptTextUnits);
}

ScriptUIText::ScriptUIText(int32_t value, int32_t width) {
  // Widths beyond the buffer are cut to it.
  const int32_t w = width < 0 ? 0 : (width > int32_t(kScriptTextUnits) - 1 ? int32_t(kScriptTextUnits) - 1 : width);
  char digits[kScriptTextUnits + 16];
  std::snprintf(digits, sizeof digits, "%0*i", w, value);
  CopyText(text_, Widen(digits).c_str());
  RegisterTextOwner(text_, kScriptTextUnits);
}

ScriptUIText::~ScriptUIText() { UnregisterTextOwner(text_); }

void ScriptUIText::Release() {
  if (count_ > 0 && --count_ == 0) delete this;
}

namespace {

// A factory argument: an integer, or a script text value checked before it is read.
struct Arg {
  bool is_text;
  int32_t number;
  uint64_t pointer;
};

ScriptUIText* Make(const std::string& key, std::initializer_list<Arg> args) {
  std::vector<std::u16string> texts;
  texts.reserve(args.size());
  std::vector<ScriptUIText::Value> values;
  for (const Arg& a : args) {
    ScriptUIText::Value v;
    v.is_text = a.is_text;
    v.number = a.number;
    if (a.is_text) {
      char16_t copy[kScriptTextUnits];
      ReadScriptText(a.pointer, copy);  // a value that is no live text reads as empty
      texts.emplace_back(copy);
      v.text = texts.back().c_str();
    }
    values.push_back(v);
  }
  return new ScriptUIText(MessageOf(key), values.data(), uint32_t(values.size()));
}

Arg I(int32_t v) { return {false, v, 0}; }
Arg T(uint64_t v) { return {true, 0, v}; }

ScriptUIText* F0(const std::string& k) { return Make(k, {}); }
ScriptUIText* Fi(const std::string& k, int32_t a) { return Make(k, {I(a)}); }
ScriptUIText* Ft(const std::string& k, uint64_t a) { return Make(k, {T(a)}); }
ScriptUIText* Fii(const std::string& k, int32_t a, int32_t b) { return Make(k, {I(a), I(b)}); }
ScriptUIText* Fit(const std::string& k, int32_t a, uint64_t b) { return Make(k, {I(a), T(b)}); }
ScriptUIText* Fti(const std::string& k, uint64_t a, int32_t b) { return Make(k, {T(a), I(b)}); }
ScriptUIText* Ftt(const std::string& k, uint64_t a, uint64_t b) { return Make(k, {T(a), T(b)}); }
ScriptUIText* Fiii(const std::string& k, int32_t a, int32_t b, int32_t c) { return Make(k, {I(a), I(b), I(c)}); }
ScriptUIText* Fiit(const std::string& k, int32_t a, int32_t b, uint64_t c) { return Make(k, {I(a), I(b), T(c)}); }
ScriptUIText* Fiti(const std::string& k, int32_t a, uint64_t b, int32_t c) { return Make(k, {I(a), T(b), I(c)}); }
ScriptUIText* Fitt(const std::string& k, int32_t a, uint64_t b, uint64_t c) { return Make(k, {I(a), T(b), T(c)}); }
ScriptUIText* Ftii(const std::string& k, uint64_t a, int32_t b, int32_t c) { return Make(k, {T(a), I(b), I(c)}); }
ScriptUIText* Ftit(const std::string& k, uint64_t a, int32_t b, uint64_t c) { return Make(k, {T(a), I(b), T(c)}); }
ScriptUIText* Ftti(const std::string& k, uint64_t a, uint64_t b, int32_t c) { return Make(k, {T(a), T(b), I(c)}); }
ScriptUIText* Fttt(const std::string& k, uint64_t a, uint64_t b, uint64_t c) { return Make(k, {T(a), T(b), T(c)}); }
ScriptUIText* Ftttt(const std::string& k, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e) {
  return Make(k, {T(a), T(b), T(c), T(d), T(e)});
}
ScriptUIText* FNumber(int32_t value, int32_t width) { return new ScriptUIText(value, width); }

void TextAddRef(ScriptUIText* t) { t->AddRef(); }
void TextRelease(ScriptUIText* t) { t->Release(); }
uint64_t TextGetText(ScriptUIText* t) { return uint64_t(reinterpret_cast<uintptr_t>(t->text())); }


}  // namespace

int RegisterUiTextType(asIScriptEngine* engine) {
  const ScriptFunction factories[] = {
      {"ui_text@ f(const string &in)", asFUNCTION(F0)},
      {"ui_text@ f(const string &in,int)", asFUNCTION(Fi)},
      {"ui_text@ f(const string &in,vptr)", asFUNCTION(Ft)},
      {"ui_text@ f(const string &in,int,int)", asFUNCTION(Fii)},
      {"ui_text@ f(const string &in,int,vptr)", asFUNCTION(Fit)},
      {"ui_text@ f(const string &in,vptr,int)", asFUNCTION(Fti)},
      {"ui_text@ f(const string &in,vptr,vptr)", asFUNCTION(Ftt)},
      {"ui_text@ f(const string &in,int,int,int)", asFUNCTION(Fiii)},
      {"ui_text@ f(const string &in,int,int,vptr)", asFUNCTION(Fiit)},
      {"ui_text@ f(const string &in,int,vptr,int)", asFUNCTION(Fiti)},
      {"ui_text@ f(const string &in,int,vptr,vptr)", asFUNCTION(Fitt)},
      {"ui_text@ f(const string &in,vptr,int,int)", asFUNCTION(Ftii)},
      {"ui_text@ f(const string &in,vptr,int,vptr)", asFUNCTION(Ftit)},
      {"ui_text@ f(const string &in,vptr,vptr,int)", asFUNCTION(Ftti)},
      {"ui_text@ f(const string &in,vptr,vptr,vptr)", asFUNCTION(Fttt)},
      {"ui_text@ f(const string &in,vptr,vptr,vptr,vptr,vptr)", asFUNCTION(Ftttt)},
      {"ui_text@ f(int,int)", asFUNCTION(FNumber)},
  };
  const ScriptFunction methods[] = {{"vptr get_text()", asFUNCTION(TextGetText)}};
  return RegisterScriptRefType(engine, "ui_text", factories, asFUNCTION(TextAddRef), asFUNCTION(TextRelease), methods);
}

}  // namespace app::system
