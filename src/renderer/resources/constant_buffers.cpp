#include "renderer/resources/constant_buffers.h"

#include "runtime/name_hash.h"

namespace qor::gfxt {
namespace {

struct IdTable {
  uint32_t ids[kRendererConstantBufferCount];
  IdTable() {
    for (uint32_t i = 0; i < kRendererConstantBufferCount; ++i) {
      const std::string_view name = kRendererConstantBuffers[i].name;
      ids[i] = util::NameHashBytes(name.data(), name.size());
    }
  }
};

const IdTable& Ids() {
  static const IdTable table;
  return table;
}

// Built with the other statics, so no frame computes an id.
const IdTable& g_ids_at_start_up = Ids();

int32_t IndexOf(std::string_view name) {
  for (uint32_t i = 0; i < kRendererConstantBufferCount; ++i) {
    if (kRendererConstantBuffers[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

uint32_t RendererConstantBufferId(uint32_t index) {
  return index < kRendererConstantBufferCount ? Ids().ids[index] : 0;
}

uint32_t RendererConstantBufferId(std::string_view name) {
  const int32_t i = IndexOf(name);
  return i < 0 ? 0 : Ids().ids[i];
}

uint32_t RendererConstantBufferSize(std::string_view name) {
  const int32_t i = IndexOf(name);
  return i < 0 ? 0 : kRendererConstantBuffers[i].size;
}

void ReleaseConstantBuffer(gfx::ConstantBuffer& buffer) {
  if (gfx::CurrentDevice() != nullptr) {
    buffer.Release();
    return;
  }
  // The device is gone: its ring and immediate context no longer exist, so nothing is
  // released through them.
  buffer.resource = nullptr;
  buffer.buffer = nullptr;
  buffer.byte_size = 0;
}

}  // namespace qor::gfxt
