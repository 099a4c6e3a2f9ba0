// "ui_node" methods of transform and appearance.
#include <cmath>

#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "script/ui/ui_node_values.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"
#include "ui/drawn/draw_base_control.h"
#include "ui/drawn/text_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::BaseControl;
using ext::ui::Vec2;

namespace {

// Side codes (x, y) per reference index: 0 centre, 1 left or top, 2 right or bottom.
constexpr uint32_t kReferenceTable[9][2] = {{1, 1}, {1, 0}, {1, 2}, {0, 1}, {0, 0},
                                            {0, 2}, {2, 1}, {2, 0}, {2, 2}};

// A control never goes under itself or under one of its descendants: that would close a
// loop in the tree that every walk of it would follow for ever.
void SetParentNode(ScriptUINode* self, ScriptUINode* parent) {
  BaseControl* c = self->control();
  BaseControl* up = parent != nullptr ? parent->control() : nullptr;
  bool loop = false;
  for (const BaseControl* a = up; a != nullptr && !loop; a = a->Up()) loop = a == c;
  if (c != nullptr && !loop) c->SetParent(up);
  ReleaseHandle(parent);
}

// The control's two reference pairs: its reference codes and its alignment codes. An index
// outside the table is ignored.
void SetReference2(ScriptUINode* self, uint8_t first, uint8_t second) {
  BaseControl* c = self->control();
  if (c == nullptr || first > 8 || second > 8) return;
  c->SetReference(kReferenceTable[first][0], kReferenceTable[first][1]);
  c->SetAlign(kReferenceTable[second][0], kReferenceTable[second][1]);
}
void SetReference1(ScriptUINode* self, uint8_t index) { SetReference2(self, index, index); }

void SetSize(ScriptUINode* self, float w, float h) {
  BaseControl* c = self->control();
  if (c == nullptr) return;
  c->SetSize({w, h});
  // A text control given a size no longer takes its size from its text.
  if (auto* text = dynamic_cast<ext::ui::TextControl*>(c)) text->SetAutoSize(false, false);
}
// Outputs: the script engine copies each back from a temporary, so a node without control
// writes 0 rather than leaving them unwritten.
void Out(float* x, float* y, Vec2 v) { *x = v.x, *y = v.y; }
void GetSize(ScriptUINode* self, float* w, float* h) {
  Out(w, h, self->control() != nullptr ? self->control()->size() : Vec2{});
}
void SetTrans(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetTrans({x, y});
}
void SetTransRotated(ScriptUINode* self, float x, float y, float a) {
  const float s = std::sin(a), k = std::cos(a);
  SetTrans(self, x * k - y * s, x * s + y * k);
}
void GetTrans(ScriptUINode* self, float* x, float* y) {
  Out(x, y, self->control() != nullptr ? self->control()->trans() : Vec2{});
}
bool GetRootRelativeTrans(ScriptUINode* self, float* x, float* y) {
  BaseControl* c = self->control();
  Out(x, y, {});
  if (c == nullptr || !c->visible()) return false;
  const BaseControl* root = ext::ui::GetRoot(c);
  const Vec2 scale = root->world_scale();
  *x = (c->world_trans().x - root->world_trans().x) / (scale.x != 0 ? scale.x : 1.0f);
  *y = (c->world_trans().y - root->world_trans().y) / (scale.y != 0 ? scale.y : 1.0f);
  return true;
}
void GetMotionTrans(ScriptUINode* self, float* x, float* y) {
  BaseControl* c = self->control();
  Out(x, y, c != nullptr ? Vec2{c->motion_result().trans_x, c->motion_result().trans_y} : Vec2{});
}
void SetScale(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetScale({x, y});
}
void GetScale(ScriptUINode* self, float* x, float* y) {
  Out(x, y, self->control() != nullptr ? self->control()->scale() : Vec2{});
}
void SetScaleAnchor(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetScaleAnchor({x, y});
}
void SetSucceedSize(ScriptUINode* self, bool w, bool h) {
  if (BaseControl* c = self->control()) c->SetSucceedWidth(w), c->SetSucceedHeight(h);
}
void SetSucceedSizeScale(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetSucceedSizeScale({x, y});
}
void SetSucceedSizeOffset(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetSucceedSizeOffset({x, y});
}
void SetKeepRatio(ScriptUINode* self, bool on) {
  if (BaseControl* c = self->control()) c->SetKeepRatio(on);
}
void SetAlpha(ScriptUINode* self, float a) {
  if (BaseControl* c = self->control()) c->SetAlpha(a);
}
float GetAlpha(ScriptUINode* self) { return self->control() != nullptr ? self->control()->alpha() : 0.0f; }
void SetIgnoreParentAlpha(ScriptUINode* self, bool on) {
  if (BaseControl* c = self->control()) c->SetIgnoreParentAlpha(on);
}
void SetDraw(ScriptUINode* self, bool on) {
  if (BaseControl* c = self->control()) c->SetDraw(on);
}
bool IsDraw(ScriptUINode* self) { return self->control() != nullptr && self->control()->draw() != 0; }
void SetRotate(ScriptUINode* self, float a) {
  if (BaseControl* c = self->control()) c->SetRotate(a);
}
void SetRotateAnchor(ScriptUINode* self, float x, float y) {
  if (BaseControl* c = self->control()) c->SetRotateAnchor({x, y});
}
void SetFlip(ScriptUINode* self, bool x, bool y) {
  if (BaseControl* c = self->control()) c->SetFlipX(x), c->SetFlipY(y);
}

// The dictionary forms: a value holding a 2-element array, else nothing.
void SetSizeDictionary(ScriptUINode* self, const CScriptDictValue* value) {
  float v[2];
  if (DictionaryNumbers(value, v, 2)) SetSize(self, v[0], v[1]);
}
void SetTransDictionary(ScriptUINode* self, const CScriptDictValue* value) {
  float v[2];
  if (DictionaryNumbers(value, v, 2)) SetTrans(self, v[0], v[1]);
}
void SetScaleDictionary(ScriptUINode* self, const CScriptDictValue* value) {
  float v[2];
  if (DictionaryNumbers(value, v, 2)) SetScale(self, v[0], v[1]);
}

// With the bool: every drawn control of the subtree numbered in tree order from the value;
// else a drawn control's own priority.
void SetDrawPrio(ScriptUINode* self, uint32_t value, bool subtree) {
  BaseControl* c = self->control();
  if (c == nullptr) return;
  if (subtree) {
    ext::ui::AssignDrawPriorities(c, value, false, false);
  } else if (c->IsDrawControl()) {
    static_cast<ext::ui::DrawBaseControl*>(c)->SetDrawPriority(int32_t(value), false);
  }
}
// With the bool: the subtree's priority (its first drawn control's); else a drawn
// control's own. 0 for other controls.
uint32_t GetDrawPrio(ScriptUINode* self, bool subtree) {
  BaseControl* c = self->control();
  if (c == nullptr) return 0;
  if (subtree) return ext::ui::GetDrawPriority(c, true);
  return c->IsDrawControl() ? static_cast<ext::ui::DrawBaseControl*>(c)->draw_priority() : 0;
}

}  // namespace

void AppendTransformMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_parent(ui_node@)", asFUNCTION(SetParentNode)},
      {"void set_reference(uint8)", asFUNCTION(SetReference1)},
      {"void set_reference(uint8,uint8)", asFUNCTION(SetReference2)},
      {"void set_size(float,float)", asFUNCTION(SetSize)},
      {"void set_size(dictionaryValue &in)", asFUNCTION(SetSizeDictionary)},
      {"void get_size(float &out,float &out)", asFUNCTION(GetSize)},
      {"void set_trans(float,float)", asFUNCTION(SetTrans)},
      {"void set_trans(dictionaryValue &in)", asFUNCTION(SetTransDictionary)},
      {"void set_trans(float,float,float)", asFUNCTION(SetTransRotated)},
      {"void get_trans(float &out,float &out)", asFUNCTION(GetTrans)},
      {"bool get_root_relative_trans(float &out,float &out)", asFUNCTION(GetRootRelativeTrans)},
      {"void get_motion_trans(float &out,float &out)", asFUNCTION(GetMotionTrans)},
      {"void set_scale(float,float)", asFUNCTION(SetScale)},
      {"void set_scale(dictionaryValue &in)", asFUNCTION(SetScaleDictionary)},
      {"void get_scale(float &out,float &out)", asFUNCTION(GetScale)},
      {"void set_scale_anchor(float,float)", asFUNCTION(SetScaleAnchor)},
      {"void set_succeed_size(bool,bool)", asFUNCTION(SetSucceedSize)},
      {"void set_succeed_size_scale(float,float)", asFUNCTION(SetSucceedSizeScale)},
      {"void set_succeed_size_offset(float,float)", asFUNCTION(SetSucceedSizeOffset)},
      {"void set_succeed_size_keep_ratio(bool)", asFUNCTION(SetKeepRatio)},
      {"void set_alpha(float)", asFUNCTION(SetAlpha)},
      {"float get_alpha()", asFUNCTION(GetAlpha)},
      {"void set_ignore_parent_alpha(bool)", asFUNCTION(SetIgnoreParentAlpha)},
      {"void set_draw(bool)", asFUNCTION(SetDraw)},
      {"bool is_draw()", asFUNCTION(IsDraw)},
      {"void set_rotate(float)", asFUNCTION(SetRotate)},
      {"void set_rotate_anchor(float,float)", asFUNCTION(SetRotateAnchor)},
      {"void set_flip(bool,bool)", asFUNCTION(SetFlip)},
      {"void set_draw_prio(uint,bool)", asFUNCTION(SetDrawPrio)},
      {"uint get_draw_prio(bool)", asFUNCTION(GetDrawPrio)},
  });
}

}  // namespace app::system
