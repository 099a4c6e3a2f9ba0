#pragma once
// Root of the engine's class tree. Each class names itself with a static type tag;
// IsA answers true for the tag of the object's class and of each base that has one.

namespace zk {

struct TypeTag {
  const char* name;
};

class EngineClass {
 public:
  virtual ~EngineClass() = default;
  virtual bool IsA(const TypeTag* tag) const {
    (void)tag;
    return false;
  }
};

}  // namespace zk
