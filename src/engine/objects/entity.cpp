#include "engine/objects/entity.h"

#include "engine/util/list_growth.h"

namespace zk {

const TypeTag Component::kTypeTag{"Component"};
const TypeTag Entity::kTypeTag{"Entity"};

void Entity::AddComponent(Component* component) { AppendOrThrow(components_, component); }

bool Entity::Detach() {
  if (!EngineObject::Detach()) return false;
  for (Component* c : components_) {
    if (c->EngineObject::Detach()) c->OnDetachedFromEntity();
  }
  components_.Release();
  return true;
}

}  // namespace zk
