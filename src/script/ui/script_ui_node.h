#pragma once
// Script handles on user-interface controls: "ui_node" objects refer to controls of a
// screen's tree; the tree owns the controls and is destroyed with its screen. A node
// forgets its control when the control is destroyed (its methods then do nothing), and a
// control that nothing holds (no parent, no owner) goes with its last node, or with its
// screen when nodes on it outlive the screen's tree.
#include <cstdint>

namespace ext::ui {
class BaseControl;
}

namespace app::system {

class UIPlayer;
class ScriptUINode;

// Called as a control is destroyed: the node on it (if any) forgets it.
void ForgetControl(ext::ui::BaseControl* control);
void DestroyUnattachedControls(UIPlayer* screen);

// Base of the script-visible user-interface objects (the type's add-reference and release
// behaviours call these two).
class ScriptObject {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  ~ScriptObject() = default;
};

class ScriptUINode : public ScriptObject {
 public:
  // Creates a control of `type` for `screen` named `name` (cut to 63 characters) under
  // the parent's control (none: unattached) and gives it the type's set-up. The parent
  // handle is not released here. A type without a class leaves the node without control.
  ScriptUINode(UIPlayer* screen, uint32_t type, const char* name, ScriptUINode* parent);
  // Wraps an existing control (the screen's root), which the node never destroys.
  explicit ScriptUINode(ext::ui::BaseControl* control);
  ScriptUINode(const ScriptUINode&) = delete;
  ScriptUINode& operator=(const ScriptUINode&) = delete;

  void AddRef() override { ++count_; }
  // Frees the node at 0; its control stays in its tree. A control in no tree (no parent,
  // no owner) could never be reached again, so it is destroyed with its subtree.
  void Release() override;

  ext::ui::BaseControl* control() const { return control_; }
  UIPlayer* screen() const { return screen_; }
  uint32_t count() const { return count_; }

 protected:
  virtual ~ScriptUINode();

 private:
  friend void ForgetControl(ext::ui::BaseControl* control);
  friend void DestroyUnattachedControls(UIPlayer* screen);
  ext::ui::BaseControl* control_ = nullptr;
  uint32_t count_ = 1;
  UIPlayer* screen_ = nullptr;
  bool owns_control_ = true;
};

// Destroys the controls of `screen`'s nodes that are in no tree (made without a parent
// or detached, and still held by scripts); the screen calls it before freeing its tree.
void DestroyUnattachedControls(UIPlayer* screen);

// The node of a screen's root control, made once per screen. The screen holds one
// reference and drops it when it is destroyed; a script that kept the node (in a global)
// drops the others when its module goes, which may be later, so the node stays counted.
class ScriptUINodeRoot final : public ScriptUINode {
 public:
  explicit ScriptUINodeRoot(ext::ui::BaseControl* root) : ScriptUINode(root) {}
};

// Releases a handle argument (null allowed), as every native taking a handle does.
inline void ReleaseHandle(ScriptObject* object) {
  if (object != nullptr) object->Release();
}

}  // namespace app::system
