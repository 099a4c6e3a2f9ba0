#include "mkdisc/disc_builder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/character_action_writer.h"
#include "formats/audio_kit_writer.h"
#include "formats/sound_bank_writer.h"
#include "formats/sound_configuration_writer.h"
#include "formats/sound_placement_writer.h"
#include "formats/dds_writer.h"
#include "formats/effect_file_writer.h"
#include "formats/environment_image_writer.h"
#include "formats/estm_manifest.h"
#include "formats/kit_pack_writer.h"
#include "formats/manifest_text.h"
#include "formats/mesh_manifest.h"
#include "formats/mission_record_writer.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"
#include "formats/movie_writer.h"
#include "formats/program_file.h"
#include "formats/param_table_writer.h"
#include "formats/qarc_writer.h"
#include "formats/gimmick_set_writer.h"
#include "formats/stage_placement_writer.h"
#include "formats/stage_writer.h"
#include "formats/cut_writer.h"
#include "formats/talk_writer.h"
#include "formats/text_style_writer.h"
#include "formats/qmsg_writer.h"
#include "formats/qtex_writer.h"
#include "formats/reflection_file_writer.h"
#include "mkdisc/tex_source.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"
#include "formats/shape_writer.h"
#include "mkdisc/archive_table_writer.h"
#include "mkdisc/font_builder.h"
#include "runtime/message/language.h"
#include "runtime/name_hash.h"

namespace mkdisc {

// "movie <width> <height> <frames> [raw|zlib] [<fps x 1000>]": pattern frames of the
// movie writer, frame k with Y = k, U = 128 + k, V = 64 + k.
bool CompileMovieManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  std::istringstream in(text);
  std::string word, codec = "raw";
  uint32_t width = 0, height = 0, frames = 0, fps_milli = 30000;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> word >> width >> height >> frames;
    if (word != "movie" || !fields || width == 0 || height == 0 || frames == 0 || width > 8192 || height > 8192) {
      *error = "expected \"movie <width> <height> <frames> [raw|zlib] [<fps x 1000>]\"";
      return false;
    }
    if (fields >> codec) fields >> fps_milli;
    if ((codec != "raw" && codec != "zlib") || fps_milli == 0) {
      *error = "bad codec or frame rate";
      return false;
    }
    formats::MovieWriter writer(width, height, fps_milli);
    writer.AddPatternFrames(frames, codec == "zlib" ? formats::MovieWriter::kZlib : formats::MovieWriter::kRaw);
    *out = writer.Build();
    return true;
  }
  *error = "no movie line";
  return false;
}


namespace fs = std::filesystem;

namespace {

// Only regular files are sources: a folder opens as a stream whose first read throws.
bool ReadBytes(const fs::path& file, std::vector<uint8_t>* out) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  try {
    out->assign(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return true;
}

bool WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// UTF-8 to UTF-16 for the message texts (code points of the basic plane).
std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      out.push_back(static_cast<char16_t>((c & 0x1F) << 6 | (text[i + 1] & 0x3F)));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      out.push_back(static_cast<char16_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)));
      i += 3;
    } else {
      out.push_back(u'?');
      i += 1;
    }
  }
  return out;
}

int LanguageIndex(const std::string& code) {
  for (uint32_t i = 0; i < qor::util::kLanguageCount; ++i) {
    if (code == qor::util::LanguageCode(i)) return static_cast<int>(i);
  }
  return -1;
}

// The byte code asbc made of a ".as" source in the scripts folder.
bool ReadByteCode(const fs::path& base, const fs::path& source, const std::string& scripts,
                  std::vector<uint8_t>* out, std::string* error) {
  fs::path relative = source.lexically_relative(base / "scripts");
  if (relative.empty() || *relative.begin() == "..") relative = source.filename();
  const fs::path byte_code = (fs::path(scripts) / relative).replace_extension(".asb");
  if (!ReadBytes(byte_code, out)) {
    *error = "no byte code " + byte_code.string() + " for " + source.string();
    return false;
  }
  return true;
}

bool Convert(const fs::path& source, std::vector<uint8_t>* out, std::string* error) {
  const std::string name = source.filename().string();
  std::vector<uint8_t> raw;
  if (!ReadBytes(source, &raw)) {
    *error = "cannot read " + source.string();
    return false;
  }
  if (EndsWith(name, ".msg")) return CompileMessages(std::string(raw.begin(), raw.end()), out, error);
  using SoundCompiler = bool (*)(const std::string&, std::vector<uint8_t>*, std::string*);
  const std::pair<const char*, SoundCompiler> sound_sources[] = {{".acf.txt", formats::CompileKitProject},
                                                                 {".awb.txt", formats::CompileKitWaveBank},
                                                                 {".acb.txt", formats::CompileCueSheetImage},
                                                                 {".zksnd.txt", formats::CompileSoundBank},
                                                                 {".sndlc.txt", formats::CompileSoundPlacement}};
  for (const auto& [suffix, compile] : sound_sources) {
    if (!EndsWith(name, suffix)) continue;
    if (compile(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".zksndcnf.txt")) {
    // The project line names the audio project source beside the configuration source.
    const auto load = [](const std::string& file, std::vector<uint8_t>* image, std::string* load_error,
                         void* context) {
      return Convert(*static_cast<const fs::path*>(context) / file, image, load_error);
    };
    fs::path folder = source.parent_path();
    if (formats::CompileSoundConfiguration(std::string(raw.begin(), raw.end()), load, &folder, out, error)) {
      return true;
    }
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".cut") || EndsWith(name, ".subtitles")) {
    const std::string text(raw.begin(), raw.end());
    if (EndsWith(name, ".cut") ? formats::ParseCutText(text, out, error)
                               : formats::ParseMovieSubtitleText(text, out, error))
      return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".talk") || EndsWith(name, ".conditions")) {
    const std::string text(raw.begin(), raw.end());
    if (EndsWith(name, ".talk") ? formats::ParseTalkText(text, out, error)
                                : formats::ParseTalkConditionsText(text, out, error))
      return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".mrpv.txt") || EndsWith(name, ".mrs.txt")) {
    const std::string text(raw.begin(), raw.end());
    formats::PostProcessVolumeFileDesc volumes;
    formats::LightSetFileDesc light_set;
    const bool volume_file = EndsWith(name, ".mrpv.txt");
    if (volume_file ? formats::ParsePostProcessVolumeText(text, &volumes, error)
                    : formats::ParseLightSetText(text, &light_set, error)) {
      *out = volume_file ? formats::WritePostProcessVolumeFile(volumes) : formats::WriteLightSetFile(light_set);
      return true;
    }
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".mrcp.txt") || EndsWith(name, ".mriv.txt")) {
    const std::string text(raw.begin(), raw.end());
    if (EndsWith(name, ".mrcp.txt") ? formats::CompileReflectionCaptureText(text, out, error)
                                    : formats::CompileIrradianceVolumeText(text, out, error))
      return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".missions") || EndsWith(name, ".climax")) {
    const std::string text(raw.begin(), raw.end());
    if (EndsWith(name, ".missions") ? formats::CompileMissionTable(text, out, error)
                                    : formats::CompileClimaxText(text, out, error))
      return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, "text_style.txt")) {
    if (formats::CompileTextStyles(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".moviedef")) {
    if (CompileMovieManifest(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".fontdef")) {
    if (CompileFontManifest(std::string(raw.begin(), raw.end()), source.parent_path().string(), out, error))
      return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".tbl")) {
    if (formats::CompileParamTable(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".meshdef")) {
    formats::MeshImageDesc mesh;
    if (!formats::ParseMeshManifest(std::string(raw.begin(), raw.end()), &mesh, error)) {
      *error = source.string() + ": " + *error;
      return false;
    }
    *out = formats::BuildMeshImage(mesh);
    return true;
  }
  if (EndsWith(name, ".qtexdef")) {
    if (formats::CompileQtexManifest(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".motiondef")) {
    std::vector<formats::MotionClipDesc> clips;
    if (!formats::ParseMotionManifest(std::string(raw.begin(), raw.end()), &clips, error)) {
      *error = source.string() + ": " + *error;
      return false;
    }
    *out = formats::WriteMotionImage(clips);
    return true;
  }
  if (EndsWith(name, ".eanmdef")) {
    formats::MotionPack pack;
    if (!formats::ParseMotionPackManifest(std::string(raw.begin(), raw.end()), &pack, error)) {
      *error = source.string() + ": " + *error;
      return false;
    }
    *out = formats::WriteMotionPack(pack);
    return true;
  }
  if (EndsWith(name, ".estmdef")) {
    if (formats::CompileEstmManifest(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".actiondef")) {
    // Motion files named by the manifest lie beside it.
    const formats::CharacterActionLoader load = [&source](const std::string& member, std::string* member_text) {
      std::vector<uint8_t> bytes;
      if (!ReadBytes(source.parent_path() / member, &bytes)) return false;
      member_text->assign(bytes.begin(), bytes.end());
      return true;
    };
    if (formats::CompileCharacterAction(std::string(raw.begin(), raw.end()), load, out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".modeldef")) {
    formats::SkeletonDesc skeleton;
    std::string mesh_source;
    std::vector<uint8_t> mesh_text;
    formats::MeshImageDesc mesh;
    if (!formats::ParseModelManifest(std::string(raw.begin(), raw.end()), &skeleton, &mesh_source, error) ||
        !ReadBytes(source.parent_path() / mesh_source, &mesh_text) ||
        !formats::ParseMeshManifest(std::string(mesh_text.begin(), mesh_text.end()), &mesh, error)) {
      *error = source.string() + ": " + (error->empty() ? "cannot read " + mesh_source : *error);
      return false;
    }
    *out = formats::BuildModelImage(skeleton, formats::BuildMeshImage(mesh));
    return true;
  }
  if (EndsWith(name, ".effdef")) {
    // Model and motion lines name their manifests beside the effect manifest.
    const formats::EffectImageLoader load = [&source](const std::string&, const std::string& member,
                                                      std::vector<uint8_t>* image, std::string* load_error) {
      return Convert(source.parent_path() / member, image, load_error);
    };
    if (formats::CompileEffectManifest(std::string(raw.begin(), raw.end()), load, out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".shapedef")) {
    formats::ShapeDesc shape;
    std::vector<std::string> meshes;
    std::string skeleton_source;
    if (!formats::ParseShapeManifest(std::string(raw.begin(), raw.end()), &shape, &meshes, &skeleton_source,
                                     error)) {
      *error = source.string() + ": " + *error;
      return false;
    }
    // A skeletal shape's skeleton entry is the model image of its model manifest.
    if (!skeleton_source.empty() && !Convert(source.parent_path() / skeleton_source, &shape.skeleton, error)) {
      *error = source.string() + ": " + (error->empty() ? "cannot read " + skeleton_source : *error);
      return false;
    }
    for (size_t l = 0; l < meshes.size(); ++l) {
      if (meshes[l].empty()) continue;
      std::vector<uint8_t> mesh_text;
      formats::MeshImageDesc mesh;
      if (!ReadBytes(source.parent_path() / meshes[l], &mesh_text) ||
          !formats::ParseMeshManifest(std::string(mesh_text.begin(), mesh_text.end()), &mesh, error)) {
        *error = source.string() + ": " + (error->empty() ? "cannot read " + meshes[l] : *error);
        return false;
      }
      shape.levels[l].geometry = formats::BuildMeshImage(mesh);
    }
    *out = formats::BuildShapeArchive(shape);
    return true;
  }
  if (EndsWith(name, ".tex")) {
    if (CompileSolidTexture(std::string(raw.begin(), raw.end()), out, error)) return true;
    *error = source.string() + ": " + *error;
    return false;
  }
  if (EndsWith(name, ".texdef")) {
    // "texture <side> <texture id>": an RGBA qtex of side x side texels, one mip.
    std::istringstream fields(std::string(raw.begin(), raw.end()));
    std::string word, id;
    uint32_t side = 0;
    if (!(fields >> word >> side >> id) || word != "texture" || side == 0 || side > 4096) {
      *error = source.string() + ": expected \"texture <side> <id>\"";
      return false;
    }
    formats::QtexImageDesc q;
    q.width = q.height = static_cast<uint16_t>(side);
    q.texture_id = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 0));
    formats::DdsImageDesc d;
    d.width = d.height = side;
    *out = formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(side, side, 1, 1, 1, 32)));
    return true;
  }
  if (EndsWith(name, ".qarc.list")) {
    formats::QarcWriter writer;
    std::istringstream lines(std::string(raw.begin(), raw.end()));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      // "id <number> <file>": the member keeps its file name but takes the given id.
      uint32_t fixed_id = 0;
      bool has_fixed_id = false;
      if (line.rfind("id ", 0) == 0) {
        const std::vector<std::string> t = formats::ManifestTokens(line);
        if (t.size() != 3 || !formats::ManifestNumber(t[1], &fixed_id)) {
          *error = source.string() + ": bad id line: " + line;
          return false;
        }
        has_fixed_id = true;
        line = t[2];
      }
      std::vector<uint8_t> bytes;
      const fs::path member = source.parent_path() / line;
      if (!ReadBytes(member, &bytes)) {
        *error = "cannot read " + member.string();
        return false;
      }
      std::string member_name = member.filename().string();
      const std::string member_text(bytes.begin(), bytes.end());
      if (EndsWith(member_name, ".shd") && formats::IsProgramFile(member_text)) {
        std::vector<formats::ProgramFileEntry> entries;
        if (!formats::CompileProgramFile(member_text, &entries, error)) {
          *error = member.string() + ": " + *error;
          return false;
        }
        for (const formats::ProgramFileEntry& e : entries) writer.Add(e.name, 0, e.bytes);
        continue;
      }
      if (EndsWith(member_name, ".shd")) {
        if (!CompileShader(std::string(bytes.begin(), bytes.end()), &bytes, error)) {
          *error = member.string() + ": " + *error;
          return false;
        }
        member_name = member.stem().string() + ".hshb";
      } else if (EndsWith(member_name, ".set")) {
        if (!CompileShaderSet(std::string(bytes.begin(), bytes.end()), member.parent_path().string(), &bytes,
                              error)) {
          *error = member.string() + ": " + *error;
          return false;
        }
        member_name = member.stem().string() + ".hset";
      }
      if (has_fixed_id) {
        std::vector<uint8_t> compiled;
        if (!Convert(member, &compiled, error)) return false;
        writer.Add(fixed_id, 0, compiled, member.stem().string());
        continue;
      }
      writer.Add(member_name, 0, bytes);
    }
    *out = writer.Build();
    return true;
  }
  *out = std::move(raw);
  return true;
}

}  // namespace

bool CompileMessages(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  struct Line {
    int language;
    uint32_t id;
    std::u16string text;
  };
  std::vector<Line> lines;
  uint32_t mask = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, id;
    fields >> code >> id;
    std::string rest;
    std::getline(fields, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const int language = LanguageIndex(code);
    char* end = nullptr;
    const unsigned long value = std::strtoul(id.c_str(), &end, 16);
    if (language < 0 || id.empty() || *end != '\0' || value > 0xFFFFFFFFul) {
      *error = "bad message line: " + line;
      return false;
    }
    mask |= 1u << language;
    lines.push_back({language, static_cast<uint32_t>(value), Widen(rest)});
  }
  formats::QmsgWriter writer(mask);
  for (const Line& l : lines) writer.Set(l.id, static_cast<uint32_t>(l.language), {l.text});
  *out = writer.Build();
  return true;
}

bool CompileShader(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  formats::ShaderContainerDesc desc;
  if (!formats::ParseShaderManifest(text, &desc, error)) return false;
  *out = formats::BuildShaderContainer(desc);
  return true;
}

bool CompileShaderSet(const std::string& text, const std::string& folder, std::vector<uint8_t>* out,
                      std::string* error) {
  const formats::ShaderSourceReader read = [&folder](const std::string& name, std::string* shader_text) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(fs::path(folder) / name, &bytes)) return false;
    shader_text->assign(bytes.begin(), bytes.end());
    return true;
  };
  return formats::CompileShaderSetManifest(text, read, out, error);
}

bool AddIconTextures(const std::string& icon_set, std::vector<DiscFile>* files, std::string* error) {
  std::istringstream lines(icon_set);
  std::string line;
  std::vector<uint32_t> seen;
  while (std::getline(lines, line)) {
    const std::vector<std::string> t = formats::ManifestTokens(line);
    if (t.empty() || t[0][0] == '#' || t[0] != "texture") continue;
    uint32_t id = 0;
    if (t.size() != 2 || !formats::ManifestNumber(t[1], &id)) {
      *error = "bad texture line: " + line;
      return false;
    }
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
      *error = "texture listed twice: " + line;
      return false;
    }
    seen.push_back(id);
    constexpr uint32_t kSide = 8;
    formats::QtexImageDesc q;
    q.width = q.height = kSide;
    q.texture_id = id;
    formats::DdsImageDesc d;
    d.width = d.height = kSide;
    char path[40];
    std::snprintf(path, sizeof path, "textures/ui/%08x.qtex", id);
    DiscFile icon;
    icon.place = DiscFile::Place::kPacked;
    icon.path = path;
    icon.bytes = formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(kSide, kSide, 1, 1, 1, 32)));
    files->push_back(std::move(icon));
  }
  return true;
}

bool ReadManifest(const std::string& manifest, std::vector<DiscFile>* files, std::string* error,
                  const std::string& scripts) {
  std::ifstream in(manifest);
  if (!in) {
    *error = "cannot read " + manifest;
    return false;
  }
  const fs::path base = fs::path(manifest).parent_path();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string place, source;
    DiscFile file;
    fields >> place;
    if (place == "stage") {
      // stage <manifest>: every file of a streamed stage, packed.
      std::string stage_source;
      fields >> stage_source;
      std::vector<uint8_t> raw;
      formats::StageDesc stage;
      if (stage_source.empty() || !ReadBytes(base / stage_source, &raw)) {
        *error = "cannot read stage " + stage_source;
        return false;
      }
      if (!formats::ParseStageManifest(std::string(raw.begin(), raw.end()), &stage, error)) {
        *error = stage_source + ": " + *error;
        return false;
      }
      for (formats::StageFile& f : formats::BuildStageFiles(stage)) {
        DiscFile staged;
        staged.place = DiscFile::Place::kPacked;
        staged.path = std::move(f.path);
        staged.bytes = std::move(f.bytes);
        files->push_back(std::move(staged));
      }
      continue;
    }
    if (place == "placements") {
      // placements <manifest>: a mission's placement files on a streamed stage, packed.
      std::string source_name;
      fields >> source_name;
      std::vector<uint8_t> raw;
      formats::StagePlacementDesc desc;
      if (source_name.empty() || !ReadBytes(base / source_name, &raw)) {
        *error = "cannot read placements " + source_name;
        return false;
      }
      if (!formats::ParseStagePlacementManifest(std::string(raw.begin(), raw.end()), &desc, error)) {
        *error = source_name + ": " + *error;
        return false;
      }
      for (formats::StageFile& f : formats::BuildStagePlacementFiles(desc)) {
        DiscFile staged;
        staged.place = DiscFile::Place::kPacked;
        staged.path = std::move(f.path);
        staged.bytes = std::move(f.bytes);
        files->push_back(std::move(staged));
      }
      continue;
    }
    if (place == "gimmicks") {
      // gimmicks <manifest>: a mission's gimmick placements and archives, packed.
      std::string source_name;
      fields >> source_name;
      std::vector<uint8_t> raw;
      formats::GimmickSetDesc desc;
      if (source_name.empty() || !ReadBytes(base / source_name, &raw)) {
        *error = "cannot read gimmicks " + source_name;
        return false;
      }
      if (!formats::ParseGimmickSetManifest(std::string(raw.begin(), raw.end()), &desc, error)) {
        *error = source_name + ": " + *error;
        return false;
      }
      for (formats::StageFile& f : formats::BuildGimmickSetFiles(desc)) {
        DiscFile staged;
        staged.place = DiscFile::Place::kPacked;
        staged.path = std::move(f.path);
        staged.bytes = std::move(f.bytes);
        files->push_back(std::move(staged));
      }
      continue;
    }
    if (place == "icons") {
      // icons <icon set>: one small RGBA qtex per "texture <id>" line of the icon set,
      // packed as "textures/ui/<id as 8 hex digits>.qtex".
      std::string source_name;
      fields >> source_name;
      std::vector<uint8_t> raw;
      if (source_name.empty() || !ReadBytes(base / source_name, &raw)) {
        *error = "cannot read icon set " + source_name;
        return false;
      }
      if (!AddIconTextures(std::string(raw.begin(), raw.end()), files, error)) {
        *error = source_name + ": " + *error;
        return false;
      }
      continue;
    }
    if (place == "packed") {
      file.place = DiscFile::Place::kPacked;
    } else if (place == "main") {
      file.place = DiscFile::Place::kMain;
    } else if (place == "loose") {
      file.place = DiscFile::Place::kLoose;
    } else if (place == "addon") {
      file.place = DiscFile::Place::kAddon;
      uint32_t number = 0;
      fields >> file.app_id >> number;
      if (!fields || number > 9999) {
        *error = "bad add-on line: " + line;
        return false;
      }
      file.number = static_cast<uint16_t>(number);
    } else {
      *error = "bad line: " + line;
      return false;
    }
    fields >> file.path >> source;
    if (file.path.empty() || source.empty()) {
      *error = "bad line: " + line;
      return false;
    }
    if (EndsWith(source, ".as")) {
      if (scripts.empty()) continue;  // a disc built without its scripts
      if (!ReadByteCode(base, base / source, scripts, &file.bytes, error)) return false;
    } else if (!Convert(base / source, &file.bytes, error)) {
      return false;
    }
    files->push_back(std::move(file));
  }
  return true;
}

std::vector<uint8_t> BuildScriptCatalogue(const std::vector<DiscFile>& files) {
  formats::QarcWriter catalogue;
  bool any = false;
  for (const DiscFile& file : files) {
    // Add-ons bring no byte code: the game loads only what its own disc lists.
    if (file.place == DiscFile::Place::kAddon || !EndsWith(file.path, ".asb")) continue;
    const uint32_t words[3] = {static_cast<uint32_t>(file.bytes.size()),
                               qor::util::NameHashBytes(file.bytes.data(), file.bytes.size()), kScriptByteCodeVersion};
    uint8_t data[12];
    for (int i = 0; i < 12; ++i) data[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    const uint32_t id = qor::util::NameHash(file.path);
    catalogue.Add(id, id, data, file.path);
    any = true;
  }
  return any ? catalogue.Build() : std::vector<uint8_t>{};
}

bool WriteDisc(const std::vector<DiscFile>& files, const std::string& out, std::string* error) {
  formats::KitPackWriter pack, main_pack;
  ArchiveTableWriter table, main_table;
  struct Addon {
    formats::KitPackWriter pack;
    ArchiveTableWriter table;
  };
  std::map<uint32_t, Addon> addons;
  for (const DiscFile& file : files) {
    const uint32_t id = qor::util::NameHash(file.path);
    char name[16];
    std::snprintf(name, sizeof(name), "%08" PRIx32, id);
    switch (file.place) {
      case DiscFile::Place::kPacked:
        pack.Add(id, name, file.bytes);
        table.AddHash(id);
        break;
      case DiscFile::Place::kMain:
        main_pack.Add(id, name, file.bytes);
        main_table.AddHash(id);
        break;
      case DiscFile::Place::kAddon: {
        Addon& addon = addons[file.app_id];
        addon.pack.Add(id, name, file.bytes);
        addon.table.SetArchive(file.number, 1);
        addon.table.AddHash(id);
        break;
      }
      case DiscFile::Place::kLoose:
        if (!WriteBytes(fs::path(out) / file.path, file.bytes)) {
          *error = "cannot write " + file.path;
          return false;
        }
        break;
    }
  }
  const fs::path root(out);
  bool ok = true;
  const std::vector<uint8_t> catalogue = BuildScriptCatalogue(files);
  if (!catalogue.empty()) ok = WriteBytes(root / kScriptCatalogueName, catalogue);
  ok = ok && WriteBytes(root / "chunk0000.cpk", pack.Build()) && WriteBytes(root / "chunk0000.bin", table.Build()) &&
       WriteBytes(root / "chunk0001.cpk", main_pack.Build()) && WriteBytes(root / "chunk0001.bin", main_table.Build());
  for (const auto& [app_id, addon] : addons) {
    const fs::path folder = root / std::to_string(app_id);
    ok = ok && WriteBytes(folder / "addon.cpk", addon.pack.Build()) &&
         WriteBytes(folder / "addon.meta", addon.table.Build());
  }
  if (!ok) *error = "cannot write into " + out;
  return ok;
}

}  // namespace mkdisc
