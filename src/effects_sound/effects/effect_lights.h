#pragma once
// Render commands that set the light record of a particle's dynamic light node at the
// next hand-over. Adding and removing the node itself goes through the renderer's
// dynamic light list (AddDynamicLight, RemoveDynamicLight).
#include <cstdint>

namespace qor::gfxt {
struct DynamicLightNode;
}

namespace app::system {

// Point light: position and range; colour x intensity / (4 pi); no direction.
void PostPointLight(qor::gfxt::DynamicLightNode* node, const float position[3], const float colour[3],
                    float intensity, float range);
// Spot light: the cone clamped (outer to 0-pi/2, inner to 0-outer), colour x intensity / pi.
void PostSpotLight(qor::gfxt::DynamicLightNode* node, const float position[3], const float colour[3],
                   float intensity, float range, const float direction[3], float outer, float inner, uint8_t flag);

}  // namespace app::system
