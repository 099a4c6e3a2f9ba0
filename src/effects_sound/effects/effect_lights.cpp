#include "effects_sound/effects/effect_lights.h"

#include <algorithm>

#include "engine/commands/render_command_queue.h"
#include "scene/lights/light_sectors.h"

namespace app::system {

namespace {

struct LightCommand {
  qor::gfxt::DynamicLightNode* node;
  float position[3];
  float colour[3];
  float intensity;
  float range;
  float direction[3];
  float outer;
  float inner;
  uint8_t flag;
  uint8_t spot;
};

struct RunLight {
  void operator()(LightCommand& c) const {
    if (c.spot != 0) {
      c.node->light.InitSpot(c.position, c.colour, c.intensity, c.range, c.direction, c.outer, c.inner, c.flag != 0);
    } else {
      c.node->light.InitPoint(c.position, c.colour, c.intensity, c.range);
    }
  }
};

}  // namespace

void PostPointLight(qor::gfxt::DynamicLightNode* node, const float position[3], const float colour[3],
                    float intensity, float range) {
  if (node == nullptr) return;
  LightCommand c{node, {}, {}, intensity, range, {0, 0, 0}, 0, 0, 0, 0};
  std::copy(position, position + 3, c.position);
  std::copy(colour, colour + 3, c.colour);
  mirra::PostRenderCommand(c, RunLight{});
}

void PostSpotLight(qor::gfxt::DynamicLightNode* node, const float position[3], const float colour[3],
                   float intensity, float range, const float direction[3], float outer, float inner, uint8_t flag) {
  if (node == nullptr) return;
  LightCommand c{node, {}, {}, intensity, range, {}, outer, inner, flag, 1};
  std::copy(position, position + 3, c.position);
  std::copy(colour, colour + 3, c.colour);
  std::copy(direction, direction + 3, c.direction);
  mirra::PostRenderCommand(c, RunLight{});
}

}  // namespace app::system
