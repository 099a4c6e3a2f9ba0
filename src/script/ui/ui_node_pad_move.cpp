// "ui_node" methods of pad-move controls.
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/pad_move_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::PadMoveControl;

namespace {

PadMoveControl* PadMove(ScriptUINode* self) { return dynamic_cast<PadMoveControl*>(self->control()); }

// With the bool the move target too, so that no pending move pulls the value back.
void SetMove(ScriptUINode* self, float x, float y, bool both) {
  PadMoveControl* p = PadMove(self);
  if (p == nullptr) return;
  p->SetValue({x, y});
  if (both) p->SetMoveTarget({x, y});
}
// The script engine hands natives a temporary for each output, copied back afterwards, so
// an output left unwritten would give the script garbage: other controls give 0.
void GetMove(ScriptUINode* self, float* x, float* y) {
  PadMoveControl* p = PadMove(self);
  *x = p != nullptr ? p->GetValue().x : 0.0f;
  *y = p != nullptr ? p->GetValue().y : 0.0f;
}
void SetMoveAdsorbSpeed(ScriptUINode* self, float speed) {
  if (PadMoveControl* p = PadMove(self)) p->SetMoveSpeed(speed);
}
void MoveAdsorbRequest(ScriptUINode* self, float x, float y) {
  if (PadMoveControl* p = PadMove(self)) p->MoveTo({x, y}, false);
}
void SetPadMoveRev(ScriptUINode* self, bool x, bool y) {
  if (PadMoveControl* p = PadMove(self)) p->SetFlagsA(PadMoveControl::kInvertX, x), p->SetFlagsA(PadMoveControl::kInvertY, y);
}
void SetPadMoveSpeed(ScriptUINode* self, float x, float y) {
  if (PadMoveControl* p = PadMove(self)) p->SetSpeed({x, y});
}
void SetPadMoveFastSpeed(ScriptUINode* self, float x, float y) {
  if (PadMoveControl* p = PadMove(self)) p->SetFastSpeed({x, y});
}
void SetPadMoveFastButton(ScriptUINode* self, uint32_t buttons) {
  if (PadMoveControl* p = PadMove(self)) p->SetFastMask(buttons);
}
void SetPadMoveMin(ScriptUINode* self, float x, float y) {
  if (PadMoveControl* p = PadMove(self)) p->SetMin({x, y});
}
void SetPadMoveMax(ScriptUINode* self, float x, float y) {
  if (PadMoveControl* p = PadMove(self)) p->SetMax({x, y});
}
void SetClickMoveForClickPoint(ScriptUINode* self, bool on) {
  if (PadMoveControl* p = PadMove(self)) p->SetFlagsA(PadMoveControl::kAbsolute, on);
}

}  // namespace

void SetUpPadMoveNode(ext::ui::BaseControl* control, uint32_t mode) {
  auto* p = dynamic_cast<PadMoveControl*>(control);
  if (p == nullptr) return;
  // Input bits 5 (pointer input) and 9 (touch rectangle follows the size); bit 4 (divide
  // by scale) off.
  if (mode != 2) {
    p->SetFlagsA(PadMoveControl::kPointerInput, true);
    p->SetFlagsB(PadMoveControl::kRectFollowsSize, true);
  } else {
    p->SetFlagsA(PadMoveControl::kPointerInput, false);
  }
  p->SetFlagsA(PadMoveControl::kDivideByScale, false);
}

void AppendPadMoveMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_move(float,float,bool=false)", asFUNCTION(SetMove)},
      {"void get_move(float &out,float &out)", asFUNCTION(GetMove)},
      {"void set_move_adsorb_speed(float)", asFUNCTION(SetMoveAdsorbSpeed)},
      {"void move_adsorb_request(float,float)", asFUNCTION(MoveAdsorbRequest)},
      {"void set_pad_move_speed(float,float)", asFUNCTION(SetPadMoveSpeed)},
      {"void set_pad_move_fast_speed(float,float)", asFUNCTION(SetPadMoveFastSpeed)},
      {"void set_pad_move_fast_button(uint)", asFUNCTION(SetPadMoveFastButton)},
      {"void set_pad_move_rev(bool,bool)", asFUNCTION(SetPadMoveRev)},
      {"void set_pad_move_min(float,float)", asFUNCTION(SetPadMoveMin)},
      {"void set_pad_move_max(float,float)", asFUNCTION(SetPadMoveMax)},
      {"void set_click_move_for_click_point(bool)", asFUNCTION(SetClickMoveForClickPoint)},
  });
}

}  // namespace app::system
