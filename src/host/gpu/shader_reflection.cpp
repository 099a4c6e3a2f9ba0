#include "host/gpu/shader_reflection.h"

#include "host/gpu/state_objects.h"

#include <strings.h>

#include <cstring>
#include <new>

namespace host::gpu {
namespace {

struct ContainerHeader {
  uint32_t magic;
  uint16_t version;
  uint8_t stage;
  uint8_t zero;
  uint32_t id;
  uint32_t name;
  uint16_t input_count;
  uint16_t output_count;
  uint16_t constant_buffer_count;
  uint16_t variable_count;
  uint16_t binding_count;
  uint16_t zero2;
  uint32_t threads[3];
  uint32_t strings_offset;
  uint32_t strings_size;
};
static_assert(sizeof(ContainerHeader) == kShaderContainerHeaderSize);
static_assert(offsetof(ContainerHeader, threads) == 28);

struct ParameterRecord {
  uint32_t name, index, reg;
  uint8_t component_type, mask;
  uint16_t zero;
};
static_assert(sizeof(ParameterRecord) == 16);
struct ConstantBufferRecord {
  uint32_t name, kind, size;
  uint16_t first_variable, variable_count;
};
static_assert(sizeof(ConstantBufferRecord) == 16);
struct VariableRecord {
  uint32_t name, offset, size;
};
static_assert(sizeof(VariableRecord) == 12);
struct BindingRecord {
  uint32_t name, kind, bind_point, count, dimension;
};
static_assert(sizeof(BindingRecord) == 20);

// Reads records and names out of a blob, remembering the first failure.
class Reader {
 public:
  Reader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  void SetStrings(uint64_t offset, uint64_t size) {
    if (offset > size_ || size > size_ - offset) {
      ok_ = false;
      return;
    }
    strings_ = offset;
    strings_size_ = size;
  }
  template <class T>
  T Next() {
    T value{};
    if (!ok_ || sizeof(T) > size_ - cursor_ || cursor_ + sizeof(T) > strings_) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, data_ + cursor_, sizeof(T));
    cursor_ += sizeof(T);
    return value;
  }
  std::string Name(uint32_t offset) {
    if (!ok_ || offset >= strings_size_) {
      ok_ = false;
      return {};
    }
    const char* begin = reinterpret_cast<const char*>(data_ + strings_ + offset);
    const void* end = std::memchr(begin, 0, strings_size_ - offset);
    if (!end) {
      ok_ = false;
      return {};
    }
    return std::string(begin, static_cast<const char*>(end));
  }
  void Skip(uint64_t n) { cursor_ += n; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t cursor_ = kShaderContainerHeaderSize;
  uint64_t strings_ = 0;
  uint64_t strings_size_ = 0;
  bool ok_ = true;
};

SignatureParameter ReadParameter(Reader& r) {
  const auto rec = r.Next<ParameterRecord>();
  SignatureParameter p;
  p.semantic_name = r.Name(rec.name);
  p.semantic_index = rec.index;
  p.register_index = rec.reg;
  p.component_type = rec.component_type;
  p.mask = rec.mask;
  return p;
}

}  // namespace

Result ShaderReflection::BindingByName(const char* name, ShaderBinding* out) const {
  for (const ShaderBinding& b : bindings_) {
    if (name && b.name == name) {
      *out = b;
      return kOk;
    }
  }
  return kInvalidArg;
}

void ShaderReflection::ThreadGroupSize(uint32_t* x, uint32_t* y, uint32_t* z) const {
  if (x) *x = threads_[0];
  if (y) *y = threads_[1];
  if (z) *z = threads_[2];
}

Result ReflectShader(const void* bytecode, size_t size, ShaderReflection** out) {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (!bytecode || size < sizeof(ContainerHeader)) return kInvalidArg;
  ContainerHeader h;
  std::memcpy(&h, bytecode, sizeof h);
  if (h.magic != kShaderContainerMagic || h.version != kShaderContainerVersion || h.stage > 2) return kInvalidArg;
  const uint64_t records = uint64_t(h.input_count + h.output_count) * sizeof(ParameterRecord) +
                           uint64_t(h.constant_buffer_count) * sizeof(ConstantBufferRecord) +
                           uint64_t(h.variable_count) * sizeof(VariableRecord) +
                           uint64_t(h.binding_count) * sizeof(BindingRecord);
  if (h.strings_offset < kShaderContainerHeaderSize + records) return kInvalidArg;

  auto* refl = new (std::nothrow) ShaderReflection;
  if (!refl) return kOutOfMemory;
  Reader r(static_cast<const uint8_t*>(bytecode), size);
  r.SetStrings(h.strings_offset, h.strings_size);
  ShaderDesc& d = refl->desc_;
  d.stage = static_cast<ShaderStage>(h.stage);
  d.id = h.id;
  d.name = r.Name(h.name);
  d.input_count = h.input_count;
  d.output_count = h.output_count;
  d.constant_buffer_count = h.constant_buffer_count;
  d.binding_count = h.binding_count;
  for (int i = 0; i < 3; ++i) refl->threads_[i] = h.threads[i];
  for (uint32_t i = 0; i < h.input_count && r.ok(); ++i) refl->inputs_.push_back(ReadParameter(r));
  for (uint32_t i = 0; i < h.output_count && r.ok(); ++i) refl->outputs_.push_back(ReadParameter(r));
  std::vector<ConstantBufferRecord> cbs;
  for (uint32_t i = 0; i < h.constant_buffer_count && r.ok(); ++i) cbs.push_back(r.Next<ConstantBufferRecord>());
  std::vector<ShaderVariable> variables;
  for (uint32_t i = 0; i < h.variable_count && r.ok(); ++i) {
    const auto rec = r.Next<VariableRecord>();
    variables.push_back({r.Name(rec.name), rec.offset, rec.size});
  }
  for (const ConstantBufferRecord& rec : cbs) {
    if (!r.ok()) break;
    if (uint32_t(rec.first_variable) + rec.variable_count > variables.size() || rec.kind > 3) {
      delete refl;
      return kInvalidArg;
    }
    ShaderConstantBuffer cb;
    cb.name = r.Name(rec.name);
    cb.kind = static_cast<ConstantBufferKind>(rec.kind);
    cb.size = rec.size;
    cb.variables.assign(variables.begin() + rec.first_variable,
                        variables.begin() + rec.first_variable + rec.variable_count);
    refl->constant_buffers_.push_back(std::move(cb));
  }
  for (uint32_t i = 0; i < h.binding_count && r.ok(); ++i) {
    const auto rec = r.Next<BindingRecord>();
    if (rec.kind >= kBindingKindCount) {
      delete refl;
      return kInvalidArg;
    }
    refl->bindings_.push_back({r.Name(rec.name), static_cast<BindingKind>(rec.kind), rec.bind_point, rec.count,
                               rec.dimension});
  }
  if (!r.ok()) {
    delete refl;
    return kInvalidArg;
  }
  *out = refl;
  return kOk;
}

bool InputLayoutMatchesSignature(const InputElementDesc* elements, uint32_t count, const void* vs_bytecode,
                                 size_t vs_size) {
  ShaderReflection* refl = nullptr;
  if (ReflectShader(vs_bytecode, vs_size, &refl) != kOk) return false;
  bool ok = true;
  for (uint32_t i = 0; i < refl->Desc().input_count && ok; ++i) {
    const SignatureParameter& p = refl->InputParameter(i);
    if (p.semantic_name.rfind("SV_", 0) == 0) continue;  // system values come from no buffer
    bool found = false;
    for (uint32_t e = 0; e < count && !found; ++e) {
      found = elements[e].semantic_name && strcasecmp(elements[e].semantic_name, p.semantic_name.c_str()) == 0 &&
              elements[e].semantic_index == p.semantic_index;
    }
    ok = found;
  }
  refl->Release();
  return ok;
}

ShaderInfo ReadShaderInfo(const void* bytecode, size_t size) {
  ShaderInfo info;
  ShaderReflection* refl = nullptr;
  if (ReflectShader(bytecode, size, &refl) != kOk) return info;
  info.container_id = refl->Desc().id;
  for (uint32_t i = 0; i < refl->Desc().binding_count; ++i) {
    const ShaderBinding& b = refl->Binding(i);
    ShaderRequirement req{ShaderRequirement::kResource, b.bind_point, b.bind_count ? b.bind_count : 1, 0, b.name};
    switch (b.kind) {
      case BindingKind::kConstantBuffer:
        req.kind = ShaderRequirement::kConstantBuffer;
        for (uint32_t c = 0; c < refl->Desc().constant_buffer_count; ++c) {
          if (refl->ConstantBuffer(c).name == b.name) req.size = refl->ConstantBuffer(c).size;
        }
        break;
      case BindingKind::kSampler: req.kind = ShaderRequirement::kSampler; break;
      case BindingKind::kRwTyped: case BindingKind::kRwStructured: case BindingKind::kRwByteAddress:
      case BindingKind::kAppendStructured: case BindingKind::kConsumeStructured:
      case BindingKind::kRwStructuredWithCounter:
        req.kind = ShaderRequirement::kUnorderedAccess;
        break;
      default: break;
    }
    info.requirements.push_back(std::move(req));
  }
  refl->Release();
  return info;
}

}  // namespace host::gpu
