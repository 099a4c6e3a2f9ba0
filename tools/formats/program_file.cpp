#include "formats/program_file.h"

#include <algorithm>
#include <map>
#include <set>

#include "formats/manifest_text.h"
#include "formats/shader_set_writer.h"
#include "runtime/name_hash.h"

namespace formats {
namespace {

constexpr uint32_t kSuffixLength = 12;  // 48 free bits for 32 hash bits

uint32_t Hash(const std::string& s) { return qor::util::NameHashBytes(s.data(), s.size()); }

struct Stage {
  ShaderContainerDesc desc;
  std::vector<uint8_t> bytes;
};

struct Graphics {
  std::string name;
  uint32_t id = 0;
  std::string vertex, pixel;
  uint32_t line = 0;
};

}  // namespace

std::string SolveNameSuffix(const std::string& prefix, uint32_t id) {
  // For a fixed length the hash is affine in the message bits, so each free bit (the low
  // nibble of a character '@'..'O') flips a fixed pattern; eliminate over those patterns.
  std::string base = prefix + std::string(kSuffixLength, '@');
  const uint32_t base_hash = Hash(base);
  struct Row {
    uint32_t pattern;
    uint64_t bits;  // which free bits make up the pattern
  };
  std::vector<Row> basis;
  for (uint32_t j = 0; j < kSuffixLength * 4; ++j) {
    std::string flipped = base;
    flipped[prefix.size() + j / 4] = static_cast<char>(flipped[prefix.size() + j / 4] ^ (1 << (j % 4)));
    Row row{Hash(flipped) ^ base_hash, uint64_t{1} << j};
    for (const Row& b : basis) {
      if ((row.pattern ^ b.pattern) < row.pattern) {
        row.pattern ^= b.pattern;
        row.bits ^= b.bits;
      }
    }
    if (row.pattern != 0) basis.push_back(row);
  }
  // Reduce the goal with the basis (rows ordered by their leading bit).
  std::sort(basis.begin(), basis.end(), [](const Row& a, const Row& b) { return a.pattern > b.pattern; });
  for (size_t i = 0; i < basis.size(); ++i) {
    for (size_t k = 0; k < basis.size(); ++k) {
      if (k != i && (basis[k].pattern ^ basis[i].pattern) < basis[k].pattern) {
        basis[k].pattern ^= basis[i].pattern;
        basis[k].bits ^= basis[i].bits;
      }
    }
  }
  uint32_t goal = id ^ base_hash;
  uint64_t chosen = 0;
  for (const Row& b : basis) {
    if ((goal ^ b.pattern) < goal) {
      goal ^= b.pattern;
      chosen ^= b.bits;
    }
  }
  if (goal != 0) return std::string();  // the patterns do not span every hash
  std::string suffix(kSuffixLength, '@');
  for (uint32_t j = 0; j < kSuffixLength * 4; ++j) {
    if (chosen >> j & 1) suffix[j / 4] = static_cast<char>(suffix[j / 4] ^ (1 << (j % 4)));
  }
  return suffix;
}

bool IsProgramFile(std::string_view text) {
  std::string_view line;
  while (NextManifestLine(text, &line)) {
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    return t[0] == "shader" || t[0] == "program" || t[0] == "compute";
  }
  return false;
}

bool CompileProgramFile(std::string_view text, std::vector<ProgramFileEntry>* out, std::string* error) {
  out->clear();
  uint32_t line_number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(line_number) + ": " + why;
    return false;
  };
  std::map<std::string, Stage> stages;
  std::vector<Graphics> graphics;
  std::vector<std::pair<std::string, std::string>> computes;  // name, stage label
  std::vector<uint32_t> compute_lines;
  enum { kTop, kShader, kProgram } block = kTop;
  std::string label, body;
  uint32_t body_start = 0;
  Graphics current;

  std::string_view line;
  while (NextManifestLine(text, &line)) {
    ++line_number;
    const std::vector<std::string> t = ManifestTokens(line);
    if (t.empty()) continue;
    if (block == kShader) {
      if (t[0] != "end" || t.size() != 1) {
        body.append(line).push_back('\n');
        continue;
      }
      Stage stage;
      std::string why;
      if (!ParseShaderManifest(body, &stage.desc, &why)) {
        line_number = body_start;
        return fail("shader " + label + ": " + why);
      }
      stage.bytes = BuildShaderContainer(stage.desc);
      stages.emplace(label, std::move(stage));
      block = kTop;
    } else if (block == kProgram) {
      if ((t[0] == "vertex" || t[0] == "pixel") && t.size() == 2) {
        (t[0] == "vertex" ? current.vertex : current.pixel) = t[1];
      } else if (t[0] == "end" && t.size() == 1) {
        if (current.vertex.empty() || current.pixel.empty()) return fail("program " + current.name + " needs a vertex and a pixel stage");
        graphics.push_back(current);
        block = kTop;
      } else {
        return fail("unknown program statement " + t[0]);
      }
    } else if (t[0] == "shader" && t.size() == 2) {
      if (stages.count(t[1])) return fail("shader " + t[1] + " defined twice");
      label = t[1];
      body.clear();
      body_start = line_number;
      block = kShader;
    } else if (t[0] == "program" && t.size() == 3) {
      current = Graphics{t[1], 0, {}, {}, line_number};
      if (!ManifestNumber(t[2], &current.id)) return fail("bad program id");
      block = kProgram;
    } else if (t[0] == "compute" && t.size() == 3) {
      computes.emplace_back(t[1], t[2]);
      compute_lines.push_back(line_number);
    } else {
      return fail("unknown statement " + t[0]);
    }
  }
  if (block != kTop) return fail("missing end");

  std::set<uint32_t> graphics_ids, compute_ids;
  for (const Graphics& g : graphics) {
    line_number = g.line;
    if (!graphics_ids.insert(g.id).second) return fail("program id used twice");
    const auto vs = stages.find(g.vertex), ps = stages.find(g.pixel);
    if (vs == stages.end() || vs->second.desc.stage != 0) return fail("no vertex shader " + g.vertex);
    if (ps == stages.end() || ps->second.desc.stage != 1) return fail("no pixel shader " + g.pixel);
    ShaderSetDesc set;
    set.id = g.id;
    set.blobs[0] = vs->second.bytes;
    set.blobs[1] = ps->second.bytes;
    out->push_back({g.name + ".hset", BuildShaderSetImage(set)});
  }
  for (size_t i = 0; i < computes.size(); ++i) {
    line_number = compute_lines[i];
    const auto cs = stages.find(computes[i].second);
    if (cs == stages.end() || cs->second.desc.stage != 2) return fail("no compute shader " + computes[i].second);
    const uint32_t id = cs->second.desc.id;
    if (!compute_ids.insert(id).second) return fail("compute id used twice");
    const std::string prefix = computes[i].first + "_";
    const std::string suffix = SolveNameSuffix(prefix, id);
    if (suffix.empty()) return fail("no entry name hashes to the compute id");
    out->push_back({prefix + suffix + ".hshb", cs->second.bytes});
  }
  return true;
}

}  // namespace formats
