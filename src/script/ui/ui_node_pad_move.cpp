// "ui_node" methods of pad-move controls.
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/pad_move_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::PadMoveControl;

namespace {

PadMoveControl* PadMove(ScriptUINode* self) { return dynamic_cast<PadMoveControl*>(self->control()); }

void SetMove(ScriptUINode* self, float x, float y, bool) {
  if (PadMoveControl* p = PadMove(self)) p->SetValue({x, y});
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
void SetClickMoveForClickPoint(ScriptUINode* self, bool on) {
  if (PadMoveControl* p = PadMove(self)) p->SetFlagsA(PadMoveControl::kAbsolute, on);
}

}  // namespace

void AppendPadMoveMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_move(float,float,bool=false)", asFUNCTION(SetMove)},
      {"void get_move(float &out,float &out)", asFUNCTION(GetMove)},
      {"void set_move_adsorb_speed(float)", asFUNCTION(SetMoveAdsorbSpeed)},
      {"void move_adsorb_request(float,float)", asFUNCTION(MoveAdsorbRequest)},
      {"void set_pad_move_rev(bool,bool)", asFUNCTION(SetPadMoveRev)},
      {"void set_click_move_for_click_point(bool)", asFUNCTION(SetClickMoveForClickPoint)},
  });
}

}  // namespace app::system
