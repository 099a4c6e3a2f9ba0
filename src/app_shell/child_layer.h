#pragma once
// How the application's layers make a child: the proxy is wrapped in a layer, attached
// under the parent, activated and created. The layer pass drives it from then on; once
// the layer is destroyed the engine's release queue deletes the proxy.
#include "engine/objects/engine_layer.h"
#include "engine/objects/layer.h"
#include "engine/objects/layer_proxy.h"

namespace app {

// The layer pass updates every layer, started or not: the application's layers act only
// once theirs has started (it was ready and ran its start step).
inline bool IsLayerRunning(const zk::LayerProxy& proxy) {
  return proxy.layer() != nullptr && proxy.layer()->started();
}

template <typename Proxy>
Proxy* AttachChildLayer(zk::Layer* parent, Proxy* proxy) {
  auto* layer = new zk::Layer(proxy);
  if (parent != nullptr) layer->AddChild(parent);
  if (zk::EngineLayer::Get() != nullptr) zk::ActivateLayer(layer);
  proxy->OnCreate();
  return proxy;
}

}  // namespace app
