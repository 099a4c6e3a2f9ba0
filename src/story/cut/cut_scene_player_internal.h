#pragma once
// Helpers shared by the cut-scene player's files: asset requests with the cut scenes'
// allocator and priority, the effect service and the script system.
#include <cstdint>

#include "engine/assets/asset_base.h"

namespace app::system {
class EffectService;
namespace script {
class ScriptSystem;
}
}  // namespace app::system

namespace app::game::action::cut_internal {

// "<folder>/<name>" with allocator 1 and priority 2; handle 0 when it cannot be asked.
void Request(zk::AssetHandle* handle, uint32_t folder, const char* name);
bool Loading(zk::AssetHandle handle);
// The asset's bytes without a further reference; null while absent.
void* Data(zk::AssetHandle handle, uint64_t* size);
// Releases the request and clears the handle.
void Release(zk::AssetHandle* handle);
app::system::EffectService* Effects();
app::system::script::ScriptSystem* Scripts();
void ResetSkipState();

}  // namespace app::game::action::cut_internal
