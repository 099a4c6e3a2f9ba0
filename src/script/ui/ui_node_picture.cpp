// "ui_node" methods of pictures (and the colour of text controls).
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/text_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::PictureControl;

namespace {

PictureControl* Picture(ScriptUINode* self) {
  return self->control() != nullptr && self->control()->type() == 5 ? dynamic_cast<PictureControl*>(self->control())
                                                                     : nullptr;
}

// Picture: all four corners, and the look is resolved again; text: its colour.
void SetColor(ScriptUINode* self, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const ext::ui::Colour colour{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  if (PictureControl* p = Picture(self)) {
    p->SetColours(colour);
    p->ResetAppliedLook();
  } else if (auto* text = dynamic_cast<ext::ui::TextControl*>(self->control())) {
    text->SetColour(colour);
  }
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
      {"void set_uv(float,float,float,float)", asFUNCTION(SetUv)},
      {"void set_mask_uv(float,float,float,float)", asFUNCTION(SetMaskUv)},
      {"void set_pie_rate(float)", asFUNCTION(SetPieRate)},
      {"void set_mask_rotate(float)", asFUNCTION(SetMaskRotate)},
  });
}

}  // namespace app::system
