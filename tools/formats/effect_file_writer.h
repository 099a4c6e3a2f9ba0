#pragma once
// Builds ".qefc" effect images: bare ("qEFC" header, offset tables, 672-byte records,
// then the texture, model and motion images) or wrapped in a "qARC" archive whose entry 0
// is the bare records-only image and whose next entries are the images in table order.
// Records are written in the order given; the reader expects ascending ids.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr size_t kEffectRecordSize = 672;
using EffectRecordBytes = std::array<uint8_t, kEffectRecordSize>;

struct EffectFileDesc {
  std::vector<EffectRecordBytes> records;
  std::vector<std::vector<uint8_t>> textures;  // "qtex" images
  std::vector<std::vector<uint8_t>> models;    // "qmdl" images
  std::vector<std::vector<uint8_t>> motions;   // "qMOT" images
  uint8_t flags = 0;                           // header byte 9
};

// A record with the given id, unit scale, white colours, no texture, model or motion,
// no children and every other field 0.
EffectRecordBytes DefaultEffectRecord(uint32_t id);

// Named record fields: name, byte offset, value count and whether the values are
// integers (i32/u32) or floats; "child<i>" sets the trigger, effect id and inherit byte
// of child entry i. False for an unknown name or a wrong number of values.
bool SetEffectField(EffectRecordBytes& record, std::string_view name, const std::vector<std::string>& values);
void SetEffectI32(EffectRecordBytes& record, size_t offset, int32_t value);
void SetEffectF32(EffectRecordBytes& record, size_t offset, float value);
void SetEffectChild(EffectRecordBytes& record, uint32_t index, uint32_t trigger, uint32_t effect_id, uint8_t inherit);

std::vector<uint8_t> BuildEffectFile(const EffectFileDesc& desc);
std::vector<uint8_t> BuildWrappedEffectFile(const EffectFileDesc& desc);

// Effect manifest text: "wrapped" (optional, first), "texture <w> <h>" (a solid 32-bit
// texture), "model <modeldef>", "motion <motiondef>", then "effect <id>" blocks of
// "<field> <values...>" lines, each record sorted by id on output. `load` turns a named
// model or motion manifest into its image.
using EffectImageLoader = std::function<bool(const std::string& kind, const std::string& name,
                                             std::vector<uint8_t>* image, std::string* error)>;
bool CompileEffectManifest(const std::string& text, const EffectImageLoader& load, std::vector<uint8_t>* out,
                           std::string* error);

}  // namespace formats
