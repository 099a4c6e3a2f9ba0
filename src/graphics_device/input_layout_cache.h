#pragma once
// Input layouts built on demand from a vertex stage and a mesh's vertex buffers, cached
// for the whole run under the key {stage input mask, buffer count, each buffer's format
// mask}. Records keep their addresses until ReleaseInputLayouts, however many layouts the
// cache holds, so callers may store the pointers.
#include <cstdint>

#include "graphics_device/gpu_buffers.h"
#include "graphics_device/shader_stages.h"

namespace qor::gfx {

class CommandContext;

inline constexpr uint32_t kVertexStreamSplit = 0x100000;  // streams stored one after another
inline constexpr uint32_t kMaxLayoutBuffers = 11;

// Clears the empty record and creates the cache with room for 128 layouts.
void InitializeInputLayoutCache();
// Releases every cached layout and frees the cache; earlier records become invalid.
void ReleaseInputLayouts();
// The record for the shader's vertex stage and the buffers (at most 11 are looked at);
// the empty record when there are no buffers or their masks are all 0. Any thread.
const InputLayoutRecord* GetInputLayout(const GraphicsShader& shader, const VertexBuffer* buffers,
                                        uint32_t count);
// Layouts the cache holds now.
uint32_t CachedInputLayoutCount();

// Byte offset at which input slot `slot` of the record reads its buffer.
uint32_t StreamByteOffset(const InputLayoutRecord& record, uint32_t slot, const VertexBuffer* buffers);
// Binds the record's streams: slot i gets buffers[entry.buffer_index] with the entry's
// stride at (byte size / stride) x the entry's offset factor.
void BindInputLayoutStreams(CommandContext& context, const InputLayoutRecord& record,
                            const VertexBuffer* buffers);

}  // namespace qor::gfx
