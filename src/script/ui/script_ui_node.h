#pragma once
// Script handles on user-interface controls: "ui_node" objects refer to controls of a
// screen's tree; the tree owns the controls and is destroyed with its screen.
#include <cstdint>

namespace ext::ui {
class BaseControl;
}

namespace app::system {

class UIPlayer;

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
  // Wraps an existing control (the screen's root).
  explicit ScriptUINode(ext::ui::BaseControl* control) : control_(control) {}
  ScriptUINode(const ScriptUINode&) = delete;
  ScriptUINode& operator=(const ScriptUINode&) = delete;

  void AddRef() override { ++count_; }
  // Frees the node at 0; its control stays in its tree.
  void Release() override;

  ext::ui::BaseControl* control() const { return control_; }
  uint32_t count() const { return count_; }

 protected:
  virtual ~ScriptUINode() = default;

 private:
  ext::ui::BaseControl* control_ = nullptr;
  uint32_t count_ = 1;
};

// The node of a screen's root control, made once per screen: scripts keep and drop it
// freely; the screen deletes it when it is destroyed.
class ScriptUINodeRoot final : public ScriptUINode {
 public:
  explicit ScriptUINodeRoot(ext::ui::BaseControl* root) : ScriptUINode(root) {}
  ~ScriptUINodeRoot() override = default;
  void AddRef() override {}
  void Release() override {}
};

// Releases a handle argument (null allowed), as every native taking a handle does.
inline void ReleaseHandle(ScriptObject* object) {
  if (object != nullptr) object->Release();
}

}  // namespace app::system
