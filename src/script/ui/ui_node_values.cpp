#include "script/ui/ui_node_values.h"

#include <cctype>
#include <cstring>

#include "graphics_device/pixel_buffer.h"
#include "runtime/name_hash.h"
#include "script/ui/ui_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

bool Number(int type, const void* at, float* out) {
  switch (type) {
    case asTYPEID_FLOAT: *out = *static_cast<const float*>(at); return true;
    case asTYPEID_DOUBLE: *out = float(*static_cast<const double*>(at)); return true;
    case asTYPEID_INT8: *out = float(*static_cast<const int8_t*>(at)); return true;
    case asTYPEID_INT16: *out = float(*static_cast<const int16_t*>(at)); return true;
    case asTYPEID_INT32: *out = float(*static_cast<const int32_t*>(at)); return true;
    case asTYPEID_INT64: *out = float(*static_cast<const int64_t*>(at)); return true;
    case asTYPEID_UINT8: *out = float(*static_cast<const uint8_t*>(at)); return true;
    case asTYPEID_UINT16: *out = float(*static_cast<const uint16_t*>(at)); return true;
    case asTYPEID_UINT32: *out = float(*static_cast<const uint32_t*>(at)); return true;
    case asTYPEID_UINT64: *out = float(*static_cast<const uint64_t*>(at)); return true;
    default: return false;
  }
}

}  // namespace

bool ArrayNumbers(const CScriptArray* array, float* out, uint32_t n) {
  if (array == nullptr || array->GetSize() != n) return false;
  const int type = array->GetElementTypeId();
  float values[4];
  if (n > 4) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (!Number(type, array->At(i), &values[i])) return false;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = values[i];
  return true;
}

bool DictionaryNumbers(const CScriptDictValue* given, float* out, uint32_t n) {
  if (given == nullptr) return false;
  // The script engine may hand over a temporary on its own stack, aligned to 4 bytes only:
  // the value is read from an aligned copy of its bytes (a type id and a value or pointer).
  alignas(CScriptDictValue) unsigned char bytes[sizeof(CScriptDictValue)];
  std::memcpy(bytes, static_cast<const void*>(given), sizeof bytes);
  const auto* value = reinterpret_cast<const CScriptDictValue*>(bytes);
  const int type = value->GetTypeId();
  if ((type & asTYPEID_MASK_OBJECT) == 0) return false;
  asIScriptContext* context = asGetActiveContext();
  asITypeInfo* info = context != nullptr ? context->GetEngine()->GetTypeInfoById(type) : nullptr;
  if (info == nullptr || std::string(info->GetName()) != "array") return false;
  const void* at = value->GetAddressOfValue();
  const auto* array = (type & asTYPEID_OBJHANDLE) != 0 ? *static_cast<const CScriptArray* const*>(at)
                                                       : static_cast<const CScriptArray*>(at);
  return ArrayNumbers(array, out, n);
}

ext::ui::Colour ColourOf(const float rgba[4]) {
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

UIPlayer* RunningScreen() { return GetActiveScreen(); }

uint32_t TextureId(const std::string& name) {
  if (name.empty()) return 0;
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return qor::util::NameHash(std::string_view(lower));
}

const qor::gfx::PixelBuffer* ScreenTexture(uint32_t id) {
  UIPlayer* screen = RunningScreen();
  return screen != nullptr && id != 0 ? screen->FindTexture(id) : nullptr;
}

const qor::gfx::PixelBuffer* ScreenTexturePointer(uint64_t value) {
  UIPlayer* screen = RunningScreen();
  if (screen == nullptr || value == 0) return nullptr;
  for (const UITextureRecord& record : screen->textures()) {
    if (record.pending == 0 && record.texture != nullptr &&
        reinterpret_cast<uintptr_t>(static_cast<const qor::gfx::PixelBuffer*>(record.texture)) == uintptr_t(value)) {
      return record.texture;
    }
  }
  return nullptr;
}

}  // namespace app::system
