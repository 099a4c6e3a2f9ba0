#pragma once
// The look-up that mesh resources use to reach the texture of a 32-bit texture asset
// handle. The engine's asset step installs the asset manager's look-up and removes it at
// tear-down; without one installed every look-up answers null.
#include <cstdint>

namespace zk {

using TextureDataLookup = void* (*)(uint32_t handle);

// Null removes the look-up.
void InstallTextureDataLookup(TextureDataLookup lookup);
TextureDataLookup InstalledTextureDataLookup();
// The installed look-up's answer, null when none is installed.
void* LookUpTextureData(uint32_t handle);

}  // namespace zk
