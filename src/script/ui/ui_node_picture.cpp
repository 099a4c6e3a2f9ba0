// "ui_node" methods of pictures, picture lists (bars and frames) and the colours of text
// controls.
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "script/ui/ui_node_values.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/picture_list_control.h"
#include "ui/drawn/text_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::PictureControl;

namespace {

PictureControl* Picture(ScriptUINode* self) {
  return self->control() != nullptr && self->control()->type() == 5 ? dynamic_cast<PictureControl*>(self->control())
                                                                     : nullptr;
}

ext::ui::PictureListControl* PictureList(ScriptUINode* self) {
  ext::ui::BaseControl* c = self->control();
  return c != nullptr && c->IsPictureList() ? dynamic_cast<ext::ui::PictureListControl*>(c) : nullptr;
}

// Picture: all four corners, and the look is resolved again; picture list: its corners,
// spread over its parts; text: its colour.
void ApplyColour(ScriptUINode* self, const ext::ui::Colour& colour) {
  if (PictureControl* p = Picture(self)) {
    p->SetColours(colour);
    p->ResetAppliedLook();
  } else if (ext::ui::PictureListControl* list = PictureList(self)) {
    for (uint32_t corner = 0; corner < 4; ++corner) list->SetCornerColour(corner, colour);
    list->SpreadColours();
  } else if (auto* text = dynamic_cast<ext::ui::TextControl*>(self->control())) {
    text->SetColour(colour);
  }
}
void SetColor(ScriptUINode* self, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const float rgba[4] = {float(r), float(g), float(b), float(a)};
  ApplyColour(self, ColourOf(rgba));
}
// Four elements, else nothing.
void SetColorArray(ScriptUINode* self, const CScriptArray* values) {
  float rgba[4];
  if (ArrayNumbers(values, rgba, 4)) ApplyColour(self, ColourOf(rgba));
}
void SetColorDictionary(ScriptUINode* self, const CScriptDictValue* value) {
  float rgba[4];
  if (DictionaryNumbers(value, rgba, 4)) ApplyColour(self, ColourOf(rgba));
}

// Statuses 1-13 are states, 14-17 event statuses 1-4 (a text control keeps all 17 in one
// table); others are ignored.
void ApplyStatusColour(ScriptUINode* self, uint32_t status, const ext::ui::Colour& colour, bool multiply) {
  if (status < 1 || status > 17) return;
  if (PictureControl* p = Picture(self)) {
    status < 14 ? p->SetStatusColour(status, colour, multiply) : p->SetEventStatusColour(status - 13, colour, multiply);
  } else if (ext::ui::PictureListControl* list = PictureList(self)) {
    status < 14 ? list->SetStatusColour(status, colour, multiply)
                : list->SetEventStatusColour(status - 13, colour, multiply);
  } else if (auto* text = dynamic_cast<ext::ui::TextControl*>(self->control())) {
    text->SetStateColour(status, colour);
  }
}
void SetStatusColor(ScriptUINode* self, uint32_t status, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool multiply) {
  const float rgba[4] = {float(r), float(g), float(b), float(a)};
  ApplyStatusColour(self, status, ColourOf(rgba), multiply);
}
void SetStatusColorArray(ScriptUINode* self, uint32_t status, const CScriptArray* values, bool multiply) {
  float rgba[4];
  if (ArrayNumbers(values, rgba, 4)) ApplyStatusColour(self, status, ColourOf(rgba), multiply);
}
void SetStatusColorDictionary(ScriptUINode* self, uint32_t status, const CScriptDictValue* value, bool multiply) {
  float rgba[4];
  if (DictionaryNumbers(value, rgba, 4)) ApplyStatusColour(self, status, ColourOf(rgba), multiply);
}
void SetUv(ScriptUINode* self, float u0, float v0, float u1, float v1) {
  if (PictureControl* p = Picture(self)) {
    p->SetTextureRect(u0, v0, u1, v1);
    p->ResetAppliedLook();
  }
}
void SetMaskUv(ScriptUINode* self, float u0, float v0, float u1, float v1) {
  if (PictureControl* p = Picture(self)) p->SetMaskRect(u0, v0, u1, v1);
}
void SetPieRate(ScriptUINode* self, float rate) {
  if (PictureControl* p = Picture(self)) p->SetPieRate(rate);
}
void SetMaskRotate(ScriptUINode* self, float radians) {
  if (PictureControl* p = Picture(self)) p->SetMaskRotation(radians);
}

}  // namespace

void AppendPictureMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_color(uint8,uint8,uint8,uint8)", asFUNCTION(SetColor)},
      {"void set_color(const array<uint8> &in)", asFUNCTION(SetColorArray)},
      {"void set_color(dictionaryValue &in)", asFUNCTION(SetColorDictionary)},
      {"void set_status_color(uint,uint8,uint8,uint8,uint8,bool=false)", asFUNCTION(SetStatusColor)},
      {"void set_status_color(uint,const array<uint8> &in,bool=false)", asFUNCTION(SetStatusColorArray)},
      {"void set_status_color(uint,dictionaryValue &in,bool=false)", asFUNCTION(SetStatusColorDictionary)},
      {"void set_uv(float,float,float,float)", asFUNCTION(SetUv)},
      {"void set_mask_uv(float,float,float,float)", asFUNCTION(SetMaskUv)},
      {"void set_pie_rate(float)", asFUNCTION(SetPieRate)},
      {"void set_mask_rotate(float)", asFUNCTION(SetMaskRotate)},
  });
}

}  // namespace app::system
