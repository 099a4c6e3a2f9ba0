#pragma once
// Builds the images of the "environs" data: ".mrpv" post-process-volume images (a 16-byte header {u32 0, u32 file id, u32
// volume count, u32 texture count}, the texture entries {u32 size, u32 0, "qtex" image},
// then the 76-byte volume records, each followed by its sections in flag-bit order) and
// light-set images (".mrs": header, environment record with its grading image and ten
// blocks, global-light record, sky-lighting record).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct VolumeExposureDesc {
  uint8_t bloom = 1;
  uint8_t second_tone_map = 0;
  uint8_t spare = 0;
  uint16_t mode = 0;
  uint16_t indices[3] = {0, 0, 0};  // aperture, ISO, shutter (mode not 0)
  float exposure_value = 0.0f;      // mode not 0
  float automatic[4] = {1.0f, 0.1f, 0.0f, 1000000.0f};  // mode 0
  float bloom_threshold = 4.0f;
  float bloom_intensity = 1.0f;
  float last_value = 0.5f;
};

struct VolumeRecordDesc {
  uint32_t id = 0;
  float placement[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  float half_extents[3] = {1.0f, 1.0f, 1.0f};
  float fade_time = 0.0f;
  uint32_t priority = 0;
  uint32_t flags = 0;  // bit 0 exposure, 1 grading, 2-4 fog C-E, 5 light direction, 6 depth of field
  VolumeExposureDesc exposure;
  uint32_t grading_enabled = 1;
  uint32_t grading_index = 0;
  uint32_t fog_c_enabled = 1;
  float fog_c = 1.0f;
  uint32_t fog_d_enabled = 1;
  float fog_d[6] = {1.0f, 1.0f, 0.4f, 1.0f, 1.0f, 0.9f};
  uint32_t fog_e_enabled = 0;
  float fog_e[8] = {0.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.44f, 0.64f, 1.0f};  // values 1-8 of the block
  float light_direction[3] = {0.0f, -1.0f, 0.0f};
  uint32_t dof_enabled = 1;
  float dof[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct PostProcessVolumeFileDesc {
  uint32_t file_id = 0;
  std::vector<std::vector<uint8_t>> textures;  // whole "qtex" images
  std::vector<VolumeRecordDesc> volumes;
};

std::vector<uint8_t> WritePostProcessVolumeFile(const PostProcessVolumeFileDesc& desc);
// The offsets of the volume records in the image written for `desc`.
std::vector<uint64_t> PostProcessVolumeRecordOffsets(const PostProcessVolumeFileDesc& desc);

struct EnvironmentRecordDesc {
  uint8_t switches_a = 0xBE;  // exposure, bloom, reflections, both occlusion switches, grading
  uint8_t switches_b = 0x0D;  // fog D, atmosphere, fog C
  uint16_t tone_map_operator = 4;
  uint16_t mode = 0;
  uint16_t indices[3] = {0, 0, 0};
  float exposure_value = 0.0f;
  float automatic[4] = {1.0f, 0.1f, 0.0f, 1000000.0f};
  float bloom[2] = {4.0f, 1.0f};
  float fog_d[6] = {1.0f, 1.0f, 0.4f, 1.0f, 1.0f, 0.9f};
  float fog_e[8] = {0.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.44f, 0.64f, 1.0f};  // values 1-8 of the block
  float atmosphere[2] = {0.5f, 0.5f};
  float atmosphere_pair[2] = {1.0f, 1.0f};
  float atmosphere_third = 1.0f;
  float fog_c = 1.0f;
  std::vector<uint8_t> grading;     // "qtex" image, empty for none
  std::vector<uint8_t> blocks[10];  // empty = absent
};

struct LightSetFileDesc {
  EnvironmentRecordDesc environment;
  float global_light[7] = {0.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 100000.0f};
  bool sky = false;
  float sky_intensity = 1.0f;
  std::vector<float> sky_entries;  // three floats per entry
  std::vector<uint8_t> sky_image;  // "qtex" image
};

// Offsets of the records in the image written for `desc`: environment, global light, sky.
struct LightSetLayout {
  uint32_t environment = 16;
  uint32_t global_light = 0;
  uint32_t sky = 0;
};
LightSetLayout LightSetFileLayout(const LightSetFileDesc& desc);
std::vector<uint8_t> WriteLightSetFile(const LightSetFileDesc& desc);

// A small grading look-up texture: a "qtex" image of a 4 x 4 RGBA8 DDS with the id.
std::vector<uint8_t> BuildLookupTexture(uint32_t texture_id);

// Text forms, one statement a line ('#' starts a comment); false with "line N: reason".
// Volume files:
//   file <id>
//   texture <id>                                   (a look-up texture, by list index)
//   volume <id> <priority> <fade> <half x> <half y> <half z> [<x> <y> <z>]
//   exposure <mode> <bloom> <v1> <v2> <v3> <v4> <threshold> <intensity>
//                                                  (mode 0: four automatic values;
//                                                   else aperture ISO shutter value)
//   grading <enabled> <index> | fog_c <on> <v> | fog_d <on> <v>x6 | fog_e <on> <v>x8
//   light <x> <y> <z> | dof <on> <v>x4             (each section sets its flag bit)
bool ParsePostProcessVolumeText(std::string_view text, PostProcessVolumeFileDesc* out, std::string* error);
// Light sets:
//   switches <a> <b> | tone_map <operator> | exposure <mode> <v1> <v2> <v3> <v4>
//   bloom <threshold> <intensity> | fog_c <v> | fog_d <v>x6 | fog_e <v>x8
//   atmosphere <v1> <v2> <p1> <p2> <v3> | grading <texture id>
//   block <index 0-9> <size>                       (bytes counting from 0)
//   texture_block <index 0-9> <texture id>         (a small look-up texture image)
//   light <dx> <dy> <dz> <r> <g> <b> <intensity> | sky <intensity> <texture id> <x y z>...
bool ParseLightSetText(std::string_view text, LightSetFileDesc* out, std::string* error);

}  // namespace formats
