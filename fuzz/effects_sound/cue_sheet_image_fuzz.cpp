// Cue-sheet images through the sound layer's load, as a sound resource arrives: a
// wrapped "qACB" image or bare cue-sheet data, its wave bank named by the image, the
// caller or an id. A refused image takes no bank slot and no file binding; an accepted
// one keeps sheet data inside the image, plays its first cues over the wave bank and
// gives everything back when released.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects_sound/sound/sound_layer.h"
#include "formats/audio_kit_writer.h"
#include "host/kit/audio/kit_formats.h"
#include "host/kit/audio/testing.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"
#include "support/fuzz_check.h"

namespace {

namespace kit = host::kit::audio;
using app::system::SoundLayer;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint64_t kWrapHeaderBytes = 20;

struct Layer {
  std::filesystem::path folder;
  std::vector<uint8_t> project;
  app::system::SoundVoicePoolDesc pools[2] = {};
  SoundLayer* layer = nullptr;

  Layer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cue_sheet_image_fuzz.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    const std::vector<uint8_t> bank =
        formats::BuildKitWaveBank({{48000, 1, formats::ToneSamples(1000, 20, 0.5f)}, {24000, 2, {1, -1, 2, -2}}});
    std::ofstream(folder / "test.awb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size()));
    qor::memory::Initialize();
    kit::testing::SetManualClock(true);
    kit::testing::UseMemorySink(true);
    FUZZ_CHECK(qor::io::InitializeFileSystem(folder.c_str(), false, nullptr));
    project = formats::BuildKitProject({{7, 8, 9}, {1, 4}, {"KUV_DSPDefault"}, 0, 4});
    pools[0] = {app::system::kSoundCodecHca, 3, 2, 48000, 0, 0, 0, {}};
    pools[1] = {app::system::kSoundCodecAdx, 2, 2, 48000, 1, 1, 0, {}};
    app::system::SoundLayerSettings settings{};
    settings.server_frequency = 60.0f;
    settings.max_virtual_voices = 16;
    settings.project_file_id = kNone;
    settings.project_data = project.data();
    settings.project_data_size = project.size();
    settings.pools = pools;
    settings.pool_count = 2;
    settings.bank_capacity = 4;
    layer = SoundLayer::Create(settings, qor::memory::GlobalAllocator());
    FUZZ_CHECK(layer != nullptr);
    std::atexit([] {
      SoundLayer::Destroy();
      qor::io::FinalizeFileSystem();
      std::filesystem::remove_all(Get().folder);
    });
  }
  static Layer& Get() {
    static Layer* layer = new Layer;
    return *layer;
  }
};

uint32_t U32(const uint8_t* p) { return kit::format::ReadU32(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Controls: which names and id the caller passes, a probe id; then the image.
  fuzz::Controls c(data, size);
  const uint8_t mode = c.Byte();
  const uint32_t probe = c.Word();
  const char* name = (mode & 1) != 0 ? "se/group/system.acb" : nullptr;
  const char* wave_bank = (mode & 2) != 0 ? "test.awb" : nullptr;
  const uint32_t id = (mode & 4) != 0 ? probe : kNone;
  fuzz::ExactCopy image(c.rest(), c.rest_size());
  const uint8_t* p = image.get();
  const uint64_t n = image.size();

  SoundLayer& layer = *Layer::Get().layer;
  const uint32_t sheets = kit::testing::GetKitInfo().cue_sheets;
  const int32_t bank = layer.LoadCueSheetImage(p, n, name, wave_bank, id);
  FUZZ_CHECK(bank >= -1 && bank < static_cast<int32_t>(layer.BankCapacity()));
  if (bank < 0) {
    for (uint32_t i = 0; i < layer.BankCapacity(); ++i) FUZZ_CHECK(!layer.Bank(i).in_use);
    FUZZ_CHECK(layer.WaveBankBindings() == 0 && kit::testing::GetKitInfo().cue_sheets == sheets);
    return 0;
  }
  const app::system::SoundBankSlot& slot = layer.Bank(static_cast<uint32_t>(bank));
  FUZZ_CHECK(slot.in_use && slot.sheet != nullptr);
  FUZZ_CHECK(kit::testing::GetKitInfo().cue_sheets == sheets + 1);
  // The sheet is the data past a wrapped image's header, up to its total; a bare
  // image is the sheet.
  const auto* sheet = static_cast<const uint8_t*>(slot.data);
  uint64_t sheet_size = n;
  if (n >= 4 && p[0] == 'q' && p[1] == 'A' && p[2] == 'C' && p[3] == 'B') {
    const uint64_t total = U32(p + 4);
    FUZZ_CHECK(n >= kWrapHeaderBytes && total <= n);
    FUZZ_CHECK(sheet >= p + kWrapHeaderBytes && sheet <= p + total);
    FUZZ_CHECK(slot.id == U32(p + 12));
    sheet_size = total - static_cast<uint64_t>(sheet - p);
  } else {
    FUZZ_CHECK(sheet == p);
  }
  uint32_t cues = 0;
  FUZZ_CHECK(kit::format::ReadCueSheetHeader(sheet, sheet_size, &cues));
  const auto b = static_cast<uint32_t>(bank);
  for (uint32_t i = 0; i < cues && i < 4; ++i) {
    const kit::format::Cue cue = kit::format::ReadCue(sheet, i);
    FUZZ_CHECK(layer.PoolForCue(b, cue.id) < layer.PoolCount());
    // The first cue is the one its id finds: its first category is listed.
    if (i == 0 && cue.categories[0] != 0xFFFF) {
      FUZZ_CHECK(layer.CueHasCategory(b, cue.id, static_cast<int16_t>(cue.categories[0])));
    }
    // Odd cues go to pool 1, even ones to the pool their categories choose.
    const app::system::SoundPlayerId player =
        layer.Play(b, cue.id, (i & 1) != 0 ? 1 : 0xFF, false, 0, 0, 0, static_cast<int32_t>(i));
    if (player != app::system::kNoSoundPlayer) FUZZ_CHECK(layer.FindPlayer(player) != nullptr);
  }
  for (int step = 0; step < 3; ++step) {
    kit::testing::Advance(16);
    layer.Update(0.016f);
  }
  (void)kit::testing::TakeMemorySamples();
  layer.ReleaseBank(static_cast<uint32_t>(bank));
  FUZZ_CHECK(!layer.Bank(static_cast<uint32_t>(bank)).in_use);
  FUZZ_CHECK(layer.WaveBankBindings() == 0 && kit::testing::GetKitInfo().cue_sheets == sheets);
  return 0;
}
