#pragma once
// Values that user-interface methods take from script containers: pairs and colours from
// a "dictionaryValue" or an array, and the texture a screen's script names.
#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <cstdint>
#include <string>

#include "ui/drawn/picture_control.h"

namespace qor::gfx {
class PixelBuffer;
}

namespace app::system {

class UIPlayer;

// The numbers of an array of exactly `n` numeric elements; false for other sizes or
// element types.
bool ArrayNumbers(const AngelScript::CScriptArray* array, float* out, uint32_t n);
// The same for a dictionary value that holds such an array (by value or handle).
bool DictionaryNumbers(const AngelScript::CScriptDictValue* value, float* out, uint32_t n);
// A colour from four values 0-255 (each divided by 255).
ext::ui::Colour ColourOf(const float rgba[4]);

// The screen that runs the calling script, or null.
UIPlayer* RunningScreen();
// The NameHash of the lower-cased name (texture ids); 0 for an empty name.
uint32_t TextureId(const std::string& name);
// The running screen's texture of that id, or null (no screen, id 0, no record, loading).
const qor::gfx::PixelBuffer* ScreenTexture(uint32_t id);
// A script-given texture pointer when it is a texture of the running screen's records;
// null for any other value.
const qor::gfx::PixelBuffer* ScreenTexturePointer(uint64_t value);

}  // namespace app::system
