#include "formats/shader_container_writer.h"

#include <charconv>
#include <map>

#include "formats/manifest_text.h"

namespace formats {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// NUL-terminated names, each stored once.
class StringTable {
 public:
  uint32_t Add(const std::string& s) {
    auto it = offsets_.find(s);
    if (it != offsets_.end()) return it->second;
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    offsets_.emplace(s, at);
    return at;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t> offsets_;
};

void PutParameter(std::vector<uint8_t>& out, StringTable& strings, const ShaderParameterDesc& p) {
  Put32(out, strings.Add(p.semantic));
  Put32(out, p.index);
  Put32(out, p.reg);
  out.push_back(p.component_type);
  out.push_back(p.mask);
  Put16(out, 0);
}

constexpr const char* kBindingKinds[] = {"cbuffer",      "tbuffer",     "texture",       "sampler",
                                         "rwtyped",      "structured",  "rwstructured",  "byteaddress",
                                         "rwbyteaddress", "append",     "consume",       "rwstructuredcounter"};

bool ComponentType(const std::string& s, uint8_t* out) {
  if (s == "uint") *out = 1;
  else if (s == "sint") *out = 2;
  else if (s == "float") *out = 3;
  else return false;
  return true;
}

}  // namespace

std::vector<uint8_t> BuildShaderContainer(const ShaderContainerDesc& d) {
  StringTable strings;
  const uint32_t name = strings.Add(d.name);
  std::vector<uint8_t> records;
  for (const auto& p : d.inputs) PutParameter(records, strings, p);
  for (const auto& p : d.outputs) PutParameter(records, strings, p);
  uint32_t variable_count = 0;
  for (const auto& cb : d.constant_buffers) {
    Put32(records, strings.Add(cb.name));
    Put32(records, cb.kind);
    Put32(records, cb.size);
    Put16(records, variable_count);
    Put16(records, static_cast<uint32_t>(cb.variables.size()));
    variable_count += static_cast<uint32_t>(cb.variables.size());
  }
  for (const auto& cb : d.constant_buffers) {
    for (const auto& v : cb.variables) {
      Put32(records, strings.Add(v.name));
      Put32(records, v.offset);
      Put32(records, v.size);
    }
  }
  for (const auto& b : d.bindings) {
    Put32(records, strings.Add(b.name));
    Put32(records, b.kind);
    Put32(records, b.bind_point);
    Put32(records, b.count);
    Put32(records, b.dimension);
  }
  std::vector<uint8_t> out;
  for (char c : {'H', 'S', 'H', 'B'}) out.push_back(static_cast<uint8_t>(c));
  Put16(out, 1);
  out.push_back(d.stage);
  out.push_back(0);
  Put32(out, d.id);
  Put32(out, name);
  Put16(out, static_cast<uint32_t>(d.inputs.size()));
  Put16(out, static_cast<uint32_t>(d.outputs.size()));
  Put16(out, static_cast<uint32_t>(d.constant_buffers.size()));
  Put16(out, variable_count);
  Put16(out, static_cast<uint32_t>(d.bindings.size()));
  Put16(out, 0);
  for (uint32_t t : d.threads) Put32(out, t);
  Put32(out, static_cast<uint32_t>(48 + records.size()));
  Put32(out, static_cast<uint32_t>(strings.bytes().size()));
  out.insert(out.end(), records.begin(), records.end());
  out.insert(out.end(), strings.bytes().begin(), strings.bytes().end());
  return out;
}

bool ParseShaderManifest(std::string_view text, ShaderContainerDesc* out, std::string* error) {
  *out = ShaderContainerDesc{};
  uint32_t line_number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(line_number) + ": " + why;
    return false;
  };
  std::string_view line;
  while (NextManifestLine(text, &line)) {
    ++line_number;
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    const std::string& key = t[0];
    const size_t n = t.size();
    if (key == "stage" && n == 2) {
      if (t[1] == "vs") out->stage = 0;
      else if (t[1] == "ps") out->stage = 1;
      else if (t[1] == "cs") out->stage = 2;
      else return fail("unknown stage " + t[1]);
    } else if (key == "id" && n == 2) {
      if (!ManifestNumber(t[1], &out->id)) return fail("bad id");
    } else if (key == "name" && n == 2) {
      out->name = t[1];
    } else if ((key == "input" || key == "output") && n >= 3 && n <= 5) {
      auto& list = key == "input" ? out->inputs : out->outputs;
      ShaderParameterDesc p;
      p.semantic = t[1];
      p.reg = static_cast<uint32_t>(list.size());
      uint32_t mask = 0xF;
      if (!ManifestNumber(t[2], &p.index)) return fail("bad semantic index");
      if (n >= 4 && !ComponentType(t[3], &p.component_type)) return fail("bad component type " + t[3]);
      if (n == 5 && (!ManifestNumber(t[4], &mask) || mask > 0xF)) return fail("bad mask");
      p.mask = static_cast<uint8_t>(mask);
      list.push_back(p);
    } else if (key == "cbuffer" && (n == 3 || n == 4)) {
      ShaderConstantBufferDesc cb;
      cb.name = t[1];
      if (!ManifestNumber(t[2], &cb.size)) return fail("bad size");
      if (n == 4) {
        if (t[3] == "constant") cb.kind = 0;
        else if (t[3] == "texture") cb.kind = 1;
        else return fail("unknown cbuffer kind " + t[3]);
      }
      out->constant_buffers.push_back(cb);
    } else if (key == "variable" && n == 4) {
      if (out->constant_buffers.empty()) return fail("variable outside a cbuffer");
      ShaderVariableDesc v;
      v.name = t[1];
      if (!ManifestNumber(t[2], &v.offset) || !ManifestNumber(t[3], &v.size)) return fail("bad offset or size");
      out->constant_buffers.back().variables.push_back(v);
    } else if (key == "binding" && n >= 4 && n <= 6) {
      ShaderBindingDesc b;
      b.name = t[1];
      uint32_t kind = 0;
      while (kind < std::size(kBindingKinds) && t[2] != kBindingKinds[kind]) ++kind;
      if (kind == std::size(kBindingKinds)) return fail("unknown binding kind " + t[2]);
      b.kind = kind;
      if (!ManifestNumber(t[3], &b.bind_point)) return fail("bad bind point");
      if (n >= 5 && !ManifestNumber(t[4], &b.count)) return fail("bad count");
      if (n == 6 && !ManifestNumber(t[5], &b.dimension)) return fail("bad dimension");
      out->bindings.push_back(b);
    } else if (key == "threads" && n == 4) {
      for (int i = 0; i < 3; ++i)
        if (!ManifestNumber(t[1 + i], &out->threads[i])) return fail("bad thread-group size");
    } else {
      static constexpr const char* kStatements[] = {"stage",    "id",      "name",    "input", "output",
                                                    "cbuffer",  "variable", "binding", "threads"};
      for (const char* known : kStatements)
        if (key == known) return fail("wrong number of values for " + key);
      return fail("unknown statement " + key);
    }
  }
  if (out->inputs.size() > 0xFFFF || out->outputs.size() > 0xFFFF || out->constant_buffers.size() > 0xFFFF ||
      out->bindings.size() > 0xFFFF)
    return fail("too many records");
  return true;
}

}  // namespace formats
