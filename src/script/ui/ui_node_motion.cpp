// "ui_node" methods of motions and input.
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/base_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::BaseControl;

namespace {

void PlayMotion(ScriptUINode* self, uint32_t motion, bool recursive) {
  BaseControl* c = self->control();
  if (c == nullptr) return;
  if (recursive) {
    c->PlayMotionRecursive(motion, 0);
  } else {
    c->PlayMotion(motion, 0);
  }
}
void StopMotion(ScriptUINode* self, bool recursive) {
  BaseControl* c = self->control();
  if (c == nullptr) return;
  if (recursive) {
    c->StopMotionRecursive();
  } else {
    c->StopMotion();
  }
}
bool IsMotionEnd(ScriptUINode* self, bool recursive) {
  BaseControl* c = self->control();
  if (c == nullptr) return false;
  return recursive ? c->AllMotionsFinished(true, true) : c->IsMotionFinished(true, true);
}
void RequestHideMotionEnd(ScriptUINode* self, bool wait_for_tree) {
  if (BaseControl* c = self->control()) c->RequestHideOnMotionEnd(wait_for_tree);
}
void SetOverwriteScaleMotion(ScriptUINode* self, bool on) {
  if (BaseControl* c = self->control()) c->SetOverwriteScaleMotion(on);
}
void DisableInput(ScriptUINode* self, bool on) {
  if (BaseControl* c = self->control()) c->DisableInput(on);
}
// 0 clears the event status, 14-17 give event statuses 1-4; other values are ignored
// (the controls keep looks only for those four).
void SetEventStatus(ScriptUINode* self, uint32_t status) {
  BaseControl* c = self->control();
  if (c == nullptr || (status != 0 && (status < 14 || status > 17))) return;
  c->SetEventStatusRecursive(status == 0 ? 0 : status - 13);
}

}  // namespace

void AppendMotionMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void play_motion(uint,bool=true)", asFUNCTION(PlayMotion)},
      {"void stop_motion(bool=true)", asFUNCTION(StopMotion)},
      {"bool is_motion_end(bool=true)", asFUNCTION(IsMotionEnd)},
      {"void request_hide_motion_end(bool=true)", asFUNCTION(RequestHideMotionEnd)},
      {"void set_overwrite_scale_motion(bool)", asFUNCTION(SetOverwriteScaleMotion)},
      {"void disable_input(bool)", asFUNCTION(DisableInput)},
      {"void set_event_status(uint)", asFUNCTION(SetEventStatus)},
  });
}

const std::vector<UiNodeMethod>& UiNodeMethods() {
  static const std::vector<UiNodeMethod> rows = [] {
    std::vector<UiNodeMethod> r;
    AppendTransformMethods(r);
    AppendPictureMethods(r);
    AppendMotionMethods(r);
    AppendTextureMethods(r);
    AppendTextMethods(r);
    AppendListMethods(r);
    AppendButtonMethods(r);
    AppendOptionMethods(r);
    AppendPadMoveMethods(r);
    AppendMovieMethods(r);
    return r;
  }();
  return rows;
}

}  // namespace app::system
