#pragma once
// Builds shader containers ("HSHB", the layout host/gpu/shader_reflection.h reads) and
// reads the text manifests they are made from.
//
// Manifest: one statement a line, '#' starts a comment, names may be quoted:
//   stage vs|ps|cs
//   id <number>                      (decimal or 0x hex)
//   name <text>
//   input <semantic> <index> [uint|sint|float [<mask>]]
//   output <semantic> <index> [uint|sint|float [<mask>]]
//   cbuffer <name> <size> [constant|texture]
//   variable <name> <offset> <size>  (belongs to the last cbuffer)
//   binding <name> <kind> <bind point> [<count> [<dimension>]]
//     kinds: cbuffer tbuffer texture sampler rwtyped structured rwstructured byteaddress
//            rwbyteaddress append consume rwstructuredcounter
//   threads <x> <y> <z>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct ShaderParameterDesc {
  std::string semantic;
  uint32_t index = 0;
  uint32_t reg = 0;
  uint8_t component_type = 3;  // 1 uint, 2 sint, 3 float
  uint8_t mask = 0xF;
};

struct ShaderVariableDesc {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ShaderConstantBufferDesc {
  std::string name;
  uint32_t size = 0;
  uint32_t kind = 0;  // 0 constant, 1 texture
  std::vector<ShaderVariableDesc> variables;
};

struct ShaderBindingDesc {
  std::string name;
  uint32_t kind = 0;
  uint32_t bind_point = 0;
  uint32_t count = 1;
  uint32_t dimension = 0;
};

struct ShaderContainerDesc {
  uint8_t stage = 0;  // 0 vertex, 1 pixel, 2 compute
  uint32_t id = 0;
  std::string name;
  std::vector<ShaderParameterDesc> inputs;
  std::vector<ShaderParameterDesc> outputs;
  std::vector<ShaderConstantBufferDesc> constant_buffers;
  std::vector<ShaderBindingDesc> bindings;
  uint32_t threads[3] = {0, 0, 0};
};

std::vector<uint8_t> BuildShaderContainer(const ShaderContainerDesc& desc);

// Parses a manifest; false with "line N: reason" in `error` for a bad statement.
bool ParseShaderManifest(std::string_view text, ShaderContainerDesc* out, std::string* error);

}  // namespace formats
