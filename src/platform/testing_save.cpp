#include "platform/save_hooks.h"
#include "platform/save_testing.h"

namespace qor::system::testing {

void SetSaveHooks(const SaveHooks* hooks) {
  save_detail::Hooks().store(hooks, std::memory_order_release);
}

}  // namespace qor::system::testing
