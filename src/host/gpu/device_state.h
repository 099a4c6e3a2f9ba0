#pragma once
// Shared state of one device, kept alive by every object the device created.
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/gpu/object.h"
#include "host/gpu/types.h"

namespace host::gpu {

struct DeviceState {
  std::atomic<Result> removed{kOk};
  std::mutex states_mutex;
  // Sharing tables of blend, depth-stencil, rasterizer and sampler states by description bytes.
  std::unordered_map<std::string, Object*> states[4];
};

}  // namespace host::gpu
