#pragma once
// Where the reflection family meets the frame: the environment's reflection group, its
// part of the frame lighting constants, the reflection and irradiance steps of the
// lighting block and the image-based-lighting block the deferred lighting binds.
#include <cstdint>

#include "graphics_device/command_context.h"
#include "renderer/environment/environment_application.h"

namespace mirra {

// The lighting-constants writer slot of the family.
inline constexpr uint32_t kReflectionConstantsSlot = 6;
// The environment group of the reflection switches.
inline constexpr uint32_t kReflectionGroupBit = 3;

struct ReflectionSwitches {
  uint8_t enabled = 1;  // gates screen-space reflections and the capture steps
};
ReflectionSwitches& GetReflectionSwitches();

// Environment group 3: the reflection switch, the sky-lighting intensity and the
// screen-space switch (turning it on clears the history once).
void ApplyReflectionGroup(const EnvironmentParameters& active);
// Flags bit 1 (irradiance volumes present) and the reflection target's used area.
void WriteReflectionConstants(DeferredLightingConstants& constants);
void RegisterReflectionHooks();

// Whether the sky cube texture exists (the lighting block's environment texture).
bool HasEnvironmentTexture();
// The lighting block's reflection step: screen-space reflections into HDR colour 1, the
// look-up texture and the capture clustering. Answers whether screen-space
// reflections ran.
bool RenderReflectionStep(qor::gfx::CommandContext** context);
// The lighting block's irradiance step into HDR colour 1.
void RenderIrradianceStep(qor::gfx::CommandContext** context);
// The screen-space result the lighting reads: the current history target while the
// pass runs, else null.
const qor::gfx::GPUResource* ReflectionResult();
// Binds the image-based-lighting block of the deferred lighting (pixel textures 10-16,
// constants 3) while the sky cube texture exists; answers whether it did.
bool BindImageBasedLighting(qor::gfx::CommandContext& context, const qor::gfx::GPUResource* reflection);

}  // namespace mirra
