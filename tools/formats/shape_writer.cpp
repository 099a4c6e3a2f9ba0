#include "formats/shape_writer.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>

#include "formats/cloth_writer.h"
#include "formats/qarc_writer.h"

namespace formats {

namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// A decimal or 0x-prefixed 32-bit number.
bool Number(std::istream& in, uint32_t* out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
  if (end == word.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildShapeHeader(const ShapeDesc& desc) {
  std::vector<uint8_t> out(8, 0);
  Put<uint32_t>(out, desc.flags);
  Put<uint32_t>(out, static_cast<uint32_t>(desc.levels.size()));
  for (float v : desc.box) Put<float>(out, v);
  for (const ShapeLevelDesc& l : desc.levels) Put<float>(out, l.distance);
  for (const ShapeLevelDesc& l : desc.levels) Put<uint32_t>(out, l.key);
  for (const ShapeLevelDesc& l : desc.levels) Put<uint16_t>(out, static_cast<uint16_t>(l.textures.size()));
  uint32_t first = 0;
  for (const ShapeLevelDesc& l : desc.levels) {
    Put<uint16_t>(out, static_cast<uint16_t>(first));
    first += static_cast<uint32_t>(l.textures.size());
  }
  for (const ShapeLevelDesc& l : desc.levels) {
    for (uint32_t id : l.textures) Put<uint32_t>(out, id);
  }
  return out;
}

std::vector<uint8_t> BuildShapeArchive(const ShapeDesc& desc) { return BuildShapeArchive(desc, BuildShapeHeader(desc)); }

std::vector<uint8_t> BuildShapeArchive(const ShapeDesc& desc, const std::vector<uint8_t>& header) {
  QarcWriter shape;
  shape.Add(0, 0, header, "header");
  shape.Add(1, 0, desc.skeleton, "skeleton");
  if (desc.flags & kShapeAllLevels) {
    QarcWriter levels;
    for (size_t i = 0; i < desc.levels.size(); ++i) {
      levels.Add(static_cast<uint32_t>(i), desc.levels[i].key, desc.levels[i].geometry);
    }
    shape.AddArchive(2, 0, levels, {}, "levels");
  } else {
    const std::vector<uint8_t> none;
    shape.Add(2, 0, desc.levels.empty() ? none : desc.levels.back().geometry, "levels");
  }
  if (!desc.cloth.empty()) shape.Add(3, 0, desc.cloth, "cloth");
  return shape.Build();
}

bool ParseShapeManifest(std::string_view text, ShapeDesc* out, std::vector<std::string>* mesh_sources,
                        std::string* error) {
  return ParseShapeManifest(text, out, mesh_sources, nullptr, error);
}

bool ParseShapeManifest(std::string_view text, ShapeDesc* out, std::vector<std::string>* mesh_sources,
                        std::string* skeleton_source, std::string* error) {
  *out = {};
  mesh_sources->clear();
  if (skeleton_source != nullptr) skeleton_source->clear();
  std::vector<ClothEntryDesc> cloth;
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word)) continue;
    bool ok = true;
    if (word == "flags") {
      ok = Number(fields, &out->flags);
    } else if (word == "box") {
      for (float& v : out->box) ok = ok && static_cast<bool>(fields >> v);
    } else if (word == "level") {
      ShapeLevelDesc level;
      std::string mesh;
      ok = static_cast<bool>(fields >> level.distance) && Number(fields, &level.key) && static_cast<bool>(fields >> mesh);
      for (uint32_t id = 0; ok && !(fields >> std::ws).eof();) {
        ok = Number(fields, &id);
        level.textures.push_back(id);
      }
      out->levels.push_back(std::move(level));
      mesh_sources->push_back(mesh == "-" ? std::string() : mesh);
    } else if (word == "skeleton" && skeleton_source != nullptr) {
      ok = static_cast<bool>(fields >> *skeleton_source);
    } else if (word == "cloth") {
      ClothEntryDesc entry;
      ok = static_cast<bool>(fields >> entry.max_angle);
      for (uint32_t id = 0; ok && !(fields >> std::ws).eof();) {
        ok = Number(fields, &id);
        entry.roots.push_back(id);
      }
      // The description holds at most eight entries of at most 255 chains.
      ok = ok && !entry.roots.empty() && entry.roots.size() <= 255 && cloth.size() < 8;
      cloth.push_back(std::move(entry));
    } else {
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(number) + ": bad statement";
      return false;
    }
  }
  if (out->levels.empty() || out->levels.size() > 8) {
    *error = "a shape has 1 to 8 levels";
    return false;
  }
  if (!cloth.empty()) out->cloth = WriteClothDescription(cloth);
  return true;
}

}  // namespace formats
