#pragma once
// The look of a frame as data: the sections a post-process volume may override
// (exposure, grading, three fog sections, depth of field, light direction) and the
// whole environment block the passes read. Grading sections hold counted references to
// cached look-up textures; copying a block counts them, destroying it drops them.
#include <cstdint>

namespace mirra {

struct PostProcessTexture;

// Flag bits of a parameter block: which sections take part.
inline constexpr uint32_t kSectionExposure = 1u << 0;
inline constexpr uint32_t kSectionGrading = 1u << 1;
inline constexpr uint32_t kSectionFogC = 1u << 2;
inline constexpr uint32_t kSectionFogD = 1u << 3;
inline constexpr uint32_t kSectionFogE = 1u << 4;
inline constexpr uint32_t kSectionLightDirection = 1u << 5;
inline constexpr uint32_t kSectionDepthOfField = 1u << 6;
inline constexpr uint32_t kAllSections = 0x7F;

// Change-mask bits of the environment groups.
inline constexpr uint32_t kGroupExposure = 1u << 1;
inline constexpr uint32_t kGroupGrading = 1u << 2;
inline constexpr uint32_t kGroupReflections = 1u << 3;
inline constexpr uint32_t kGroupAmbientOcclusion = 1u << 4;
inline constexpr uint32_t kGroupMotionBlur = 1u << 5;
inline constexpr uint32_t kGroupAtmosphere = 1u << 6;
inline constexpr uint32_t kGroupFog = 1u << 7;
inline constexpr uint32_t kGroupDepthOfField = 1u << 8;
inline constexpr uint32_t kGroupCelLine = 1u << 9;
inline constexpr uint32_t kGroupGlobalLight = 1u << 10;
// The groups a blend or a volume switch touches, and the mask after a reset.
inline constexpr uint32_t kBlendMask = 0x586;
inline constexpr uint32_t kResetMask = 0xFFFF;

struct ExposureSection {
  uint8_t enabled = 1;
  uint8_t spare0 = 0;
  uint16_t tone_map_operator = 4;
  uint16_t exposure_mode = 0;  // 0 automatic, 1 fixed value, 2 and 3 camera
  uint16_t spare1 = 0;
  uint16_t aperture_index = 0;
  uint16_t iso_index = 0;
  uint16_t shutter_index = 0;
  float exposure_value = 0.0f;
  // Adaptation speed, minimum luminance, exposure compensation, maximum luminance.
  float automatic[4] = {1.0f, 0.1f, 0.0f, 1000000.0f};
  uint8_t bloom = 1;
  uint8_t spare2[3] = {0, 0, 0};
  float bloom_values[3] = {4.0f, 1.0f, 1.0f};  // threshold, intensity, unread
  uint8_t second_tone_map = 0;
  uint8_t spare3 = 0;
  uint16_t spare4 = 0;
  float last_value = 0.5f;
};

struct GradingSection {
  uint8_t enabled = 0;
  uint8_t spare[7] = {0, 0, 0, 0, 0, 0, 0};
  const void* texture_a = nullptr;  // identity of the look-up texture (the cached texture)
  const void* texture_b = nullptr;
  PostProcessTexture* reference_a = nullptr;
  PostProcessTexture* reference_b = nullptr;
  float blend_weight = 0.0f;
};

struct FogCSection {
  uint8_t enabled = 1;
  float value = 1.0f;
};

struct FogDSection {
  uint8_t enabled = 1;
  float values[6] = {1.0f, 1.0f, 0.4f, 1.0f, 1.0f, 0.9f};
};

struct FogESection {
  uint8_t enabled = 0;
  float values[8] = {0.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.44f, 0.64f, 1.0f};
};

struct DepthOfFieldSection {
  uint8_t enabled = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct LightDirectionSection {
  float direction[3];
  LightDirectionSection();
};

// Grading sections are copied with CopyPostProcessTextures; every other section is
// plain data.
void CopyPostProcessTextures(GradingSection& to, const GradingSection& from);
// Drops both references and clears both textures.
void DropPostProcessTextures(GradingSection& section);

class PostProcessParameters {
 public:
  PostProcessParameters() = default;
  PostProcessParameters(const PostProcessParameters& other);
  PostProcessParameters& operator=(const PostProcessParameters& other);
  ~PostProcessParameters();

  ExposureSection exposure;
  GradingSection grading;
  FogCSection fog_c;
  FogDSection fog_d;
  FogESection fog_e;
  DepthOfFieldSection depth_of_field;
  LightDirectionSection light_direction;
  uint32_t flags = 0;
};

struct ReflectionsGroup {
  uint8_t enabled = 1;
  uint8_t screen_space = 1;
  uint8_t spare[2] = {0, 0};
  float sky_lighting_intensity = 0.5f;
};

struct AmbientOcclusionGroup {
  uint8_t enabled = 1;
  uint8_t second = 1;
  uint8_t spare[2] = {0, 0};
};

struct MotionBlurGroup {
  uint32_t enabled = 1;
  float strength = 0.15f;
};

struct AtmosphereGroup {
  uint8_t enabled = 1;
  uint8_t spare[3] = {0, 0, 0};
  float values[2] = {0.5f, 0.5f};
  float pair[2] = {1.0f, 1.0f};
  float third = 1.0f;
  uint32_t light_set_applied = 0;
};

struct FogGroup {
  FogCSection c;
  FogDSection d;
  FogESection e;
};

struct CelLineGroup {
  uint8_t enabled = 0;
  uint8_t second = 1;
  uint8_t spare[2] = {0, 0};
};

struct GlobalLightGroup {
  LightDirectionSection direction;
  float colour[3] = {1.0f, 1.0f, 1.0f};
  float intensity = 100000.0f;
};

class EnvironmentParameters {
 public:
  EnvironmentParameters() = default;
  EnvironmentParameters(const EnvironmentParameters& other);
  EnvironmentParameters& operator=(const EnvironmentParameters& other);
  ~EnvironmentParameters();

  // Writes the defaults and drops the grading references.
  void Reset();

  uint8_t header[4] = {0, 1, 0, 0};
  ExposureSection exposure;
  GradingSection grading;
  ReflectionsGroup reflections;
  AmbientOcclusionGroup ambient_occlusion;
  MotionBlurGroup motion_blur;
  AtmosphereGroup atmosphere;
  FogGroup fog;
  DepthOfFieldSection depth_of_field{0, {20.0f, 20.0f, 5.0f, 5.0f}};
  CelLineGroup cel_line;
  GlobalLightGroup global_light;
};

}  // namespace mirra
