// Seed inputs of the game data's fuzz targets: parameter tables from table text (a
// table byte and a probe id in front), save blocks from the section writers (a byte
// choosing block 0 or a slot in front) and settings text from the settings writer.
#include <memory>
#include <string>
#include <vector>

#include "formats/param_table_writer.h"
#include "game_data/database_disc.h"
#include "game_data/game_settings.h"
#include "game_data/settings_file.h"
#include "game_data/user_data_sections.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;

std::vector<uint8_t> Controlled(uint8_t table, uint32_t probe, const char* text) {
  return SeedWriter::Prefixed({table, static_cast<uint8_t>(probe), static_cast<uint8_t>(probe >> 8),
                               static_cast<uint8_t>(probe >> 16), static_cast<uint8_t>(probe >> 24)},
                              fuzz::CompileTable(text));
}

template <class Data, class Write>
std::vector<uint8_t> Block(uint8_t kind, const Data& data, uint32_t capacity, Write write) {
  std::vector<uint8_t> bytes(capacity);
  bytes.resize(write(data, bytes.data(), capacity));
  return SeedWriter::Prefixed({kind}, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  // Indexed tables, by position in the target's list.
  out.Add("param_table_fuzz", "stage_base",
          Controlled(1, 1, "record 1\ni16 10 -20 30\nu16 1 2 3\nu16 0 5 4 3 2 1\nu16 64 32 64\ni16 -1\n"
                           "u8 2 1 2\nu8 8 1 8\nu8 1\nrecord 2\ni16 1 2 3\n"));
  out.Add("param_table_fuzz", "camera_target", Controlled(6, 4, "record 4\nu32 1 2\nf32 1 2 3\nu8 1\n"));
  out.Add("param_table_fuzz", "controller",
          Controlled(8, 3, "archive 0x13991734\nrecord 3\nu32 1\nend\narchive 0x8e9dab6a\nrecord 3\nu32 2\nend\n"
                           "archive 0x22845cd1\nrecord 3\nu32 3\nend\n"));
  out.Add("param_table_fuzz", "karma", Controlled(10, 2, "archive 2\nrecord 1\nu32 5\nend\n"));
  out.Add("param_table_fuzz", "empty", Controlled(0, 0, ""));
  // Resident tables, by their order.
  for (uint32_t i = 0; i < app::system::kResidentTableCount; ++i) {
    out.Add("resident_table_fuzz", app::system::ResidentTableName(static_cast<app::system::ResidentTable>(i)),
            Controlled(static_cast<uint8_t>(i), 1, fuzz::kResidentTexts[i]));
  }

  auto system = std::make_unique<app::system::SystemUserData>();
  system->header.agreement = 1;
  system->header.slot(0, 3) = {1700000000, 123456, 9, 1, app::system::kSaveFormatVersion};
  system->system.SetGammaLevel(12);
  out.Add("user_data_fuzz", "system",
          Block(0, *system, app::system::kSystemBlockCapacity, app::system::WriteSystemUserData));
  auto slot = std::make_unique<app::system::SlotUserData>();
  slot->Reset();
  slot->inventory.count = 2;
  slot->inventory.entries[0] = {5, 3};
  slot->inventory.entries[1] = {9, 1};
  slot->inventory.equipped[0] = 1;
  slot->mission.cleared_count = 3;
  slot->mission.cleared[0] = 1, slot->mission.cleared[1] = 4, slot->mission.cleared[2] = 9;
  slot->mission.challenge_count = 1;
  slot->mission.challenges[0] = {7, 1, {10, 0x7E91000}, {}};
  slot->music.playlist_count = 2;
  slot->ability.learned_count = 1;
  slot->records.flags = {0x100, 0x200};
  slot->records.record_count = 1;
  slot->records.records[0] = {1, 2, 3};
  out.Add("user_data_fuzz", "slot", Block(1, *slot, app::system::kSlotBlockCapacity, app::system::WriteSlotUserData));
  out.Add("user_data_fuzz", "empty_slot", std::vector<uint8_t>{1});

  // Add-on contents tables: one record of each sort, and a record cut short.
  out.Add("addon_contents_fuzz", "one_of_each",
          fuzz::CompileTable("record 1\nu32 1 7 0x10 0x11\nrecord 2\nu32 2 0xC0E1 1 2 3 4 5\n"
                             "record 3\nu32 3 0xF1\nrecord 4\nu32 4 0x30 0x31\nrecord 5\nu32 2 0xC0E2\n"));
  out.Add("addon_contents_fuzz", "empty", fuzz::CompileTable(""));

  // Climax files: two entries, and a count the image cannot hold.
  out.Add("climax_file_fuzz", "two_entries",
          std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0x77, 0, 0, 0, 0, 0, 0, 0});
  out.Add("climax_file_fuzz", "count_too_large", std::vector<uint8_t>{9, 0, 0, 0, 1, 0, 0, 0});

  GameSettings settings(nullptr);
  out.Add("settings_text_fuzz", "defaults", FormatSettingsText(settings));
  settings.pending.dynamic_resolution = true;
  settings.SetResolution(1920, 1080);
  settings.pending.resolution_scaling = 2;
  settings.SetShadowQuality(0);
  out.Add("settings_text_fuzz", "custom", FormatSettingsText(settings));
  out.Add("settings_text_fuzz", "unix_lines", "Resolution=s100_00800_00600\nGraphicsQuality=1\nWindowMode=2\n");
  return out.Result();
}
