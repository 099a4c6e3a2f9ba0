#pragma once
// The parameter database: one per game, created by the root layer; its ticker runs
// Update in phase 2. Its operations come in families, each in its own header and
// built on the one before: the tables, records and saved game (database_tables.h);
// flags and statistics (database_flags.h); items and accessories (database_items.h);
// crafting and exploration (database_crafting.h); missions and talks
// (database_missions.h); music and add-ons (database_music.h). This class adds
// construction, the per-frame step, input, maps and tutorials, and the scenario
// start, and is the one callers hold.
//
// Locking: table requests and the per-frame update take the database's re-entrant
// lock; record look-ups of a loaded table and flag tests and changes are lock-free.
// Callers that need several operations to agree hold lock() around them.
#include <atomic>
#include <cstdint>
#include <vector>

#include "game_data/database_music.h"
#include "game_data/debug_text_item.h"

namespace app::system {

class Database final : public DatabaseMusicAndAddons {
 public:
  // Requests the resident tables; loaded() turns true once all have arrived.
  explicit Database(qor::memory::AllocatorBase* memory);
  // Releases every table; the caller frees the memory.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Per-frame step: finishes arriving tables, applies the table-set request and copies
  // the game-flag change counter unless a talk is in progress.
  void Update();

  // Input kind: the device last used (0 pad, 2 mouse and keyboard) and the key layout.
  uint32_t GetInputDeviceType() const { return input_device_.load(std::memory_order_acquire); }
  uint32_t GetMenuState() const { return GetInputDeviceType(); }
  // Stores the kind and maps the keyboard language to a key-layout index.
  void SetInputKind(uint32_t kind, uint32_t keyboard_language);
  uint32_t key_layout() const { return key_layout_.load(std::memory_order_acquire); }
  // Whether any input bound on device row 0-2 (pad, mouse, keyboard) of the key
  // tables was pressed this frame.
  bool HasAnyInputBinding(uint32_t device) const;
  // Input devices of the key tables and of the display look-up.
  static constexpr uint32_t kKeyDevicePad = 0;
  static constexpr uint32_t kKeyDeviceMouse = 1;
  static constexpr uint32_t kKeyDeviceKeyboard = 2;
  // The display value of an input code on device 0-2, 0 when it has none (other
  // devices, codes not listed, keys without a record). Keyboard: the column of the
  // key's "keyboard_information_param" record named by the current input-device word.
  // Pad and mouse: fixed tables of our own, one entry per button bit the key tables
  // know. A pad button shows as an icon: its value is the icon number 0x6B000200 plus
  // the bit's index, the same numbering as the keyboard records' icon texture ids
  // (0x6B000000 plus the key). A mouse input shows as text: its value is the label
  // message id 0x6C000200 plus the bit's index, beside the keyboard labels' 0x6C000000
  // range. The icon set binds the icons and the message tables hold the labels under
  // these numbers.
  uint32_t FindKeyboardInformation(uint32_t device, uint32_t code) const;
  static constexpr uint32_t kPadIconBase = 0x6B000200u;
  static constexpr uint32_t kMouseLabelBase = 0x6C000200u;
  // Whether a code may go into the action, menu or photo table.
  bool IsAssignableActionKey(uint32_t device, uint32_t code) const;
  bool IsAssignableMenuKey(uint32_t device, uint32_t code) const;
  bool IsAssignablePhotoKey(uint32_t device, uint32_t code) const;
  bool IsActionKeySlotConfigurable(uint32_t device, uint32_t slot) const;
  static bool IsMenuKeySlotConfigurable(uint32_t device, uint32_t slot);
  // A text graphics item for the engine font, made through the hook of debug_text_item.h;
  // null while no factory is installed.
  static zk::GraphicsItem* MakeDebugTextItem(zk::Engine* engine);
  static bool IsPhotoKeySlotConfigurable(uint32_t device, uint32_t slot);

  // Maps and fast travel.
  static constexpr uint32_t kMainZone = 0x41CF7816u;
  static constexpr uint32_t kMainZoneAlias = 0xD8C629ACu;
  // Maps 0x41CF7816, 0x61044A7A and 0xD8C629AC need game flag 0xBAAF7920 or 0xF93E629A.
  bool IsMapUsable(uint32_t map_id) const;
  struct FastTravelTarget {
    uint32_t name_id;
    uint32_t area_id;
    float x, y, z;
    uint32_t direction;
    bool opened;
  };
  struct MapArea {
    uint32_t area_id;
    uint32_t treasures_found;
    uint32_t treasures_available;
    bool opened;
  };
  // Rebuilds the targets from the "fast_travel_param" records of the zone (their open
  // flag id 0 or set opens them), and the map areas: one per area of the targets, in
  // order, opened when one of its targets is, with the "treasure_param" treasures of
  // the area counted (available: every non-zero required flag set and no excluding
  // flag set; found: available and its own flag set). Returns the target count.
  uint32_t BuildFastTravelTargets(uint32_t zone_id);
  // Read under lock() when another thread may rebuild them.
  const std::vector<FastTravelTarget>& fast_travel_targets() const { return fast_travel_; }
  const std::vector<MapArea>& map_areas() const { return map_areas_; }
  // Writes 0 and 0, then the area's counts when it is listed; false when it is not.
  bool FindMapAreaTreasureCount(uint32_t area_id, uint32_t* found, uint32_t* available) const;
  bool IsMapAreaOpened(uint32_t area_id) const;

  // The ids of the open "tutorial_param" records, ascending. Each build also picks the
  // loading screen's tutorial (our own rule, so that loading screens go through the
  // list): the entry after the tutorial last displayed there, the first entry after the
  // last one or when the displayed tutorial is not listed.
  uint32_t BuildTutorialList();
  void ReleaseTutorialList();
  uint32_t GetTutorialListCount() const;
  uint32_t GetTutorialListEntry(uint32_t i) const;
  // The list index the loading screen shows, as the last build picked it.
  uint32_t GetLoadingTutorialIndex() const;
  // The tutorial id the loading screen displayed (kept for the next build's pick).
  void SetDisplayedLoadingTutorial(uint32_t tutorial_id);
  uint32_t GetDisplayedLoadingTutorial() const;

  // Scenario start. The start fields of a "playable_param" record are our own layout
  // until the world defines its records: after the four leading words, the start
  // position (3 x f32), the direction (f32), the mode word (u32) and, when the record
  // has it, the start stage id (u32; 0 keeps the saved stage).
  static constexpr uint64_t kPlayableStartOffset = 16;
  static constexpr uint64_t kPlayableStartStageOffset = 36;
  // Selects the scenario's mission records; then writes the selected scenario's start
  // position and direction into the retire record, its start stage into the saved stage
  // and its mode into the mode word. False, with nothing more changed, without a
  // selected scenario, a loaded table 6, its record or the record's start fields.
  bool ApplyScenarioStart();
  // Further fields of the record, also our own, each read only when the record holds it:
  // at kPlayableAddonOffset the add-on bits the scenario requires (u32), then an item
  // count (u32) and that many (item id, count) pairs of u32, of which at most
  // kPlayableItemMax are read.
  static constexpr uint64_t kPlayableAddonOffset = 40;
  static constexpr uint64_t kPlayableItemsOffset = 44;
  static constexpr uint32_t kPlayableItemMax = 32;
  // The selected scenario's item list: each listed item is topped up to its count (an
  // item held that often or more is left), so a scenario started again gives nothing
  // twice. Returns the number of copies given; 0 without a selected scenario or list.
  uint32_t ApplyScenarioItems();
  // The selected scenario requires an add-on bit the installed add-on bits lack.
  bool IsScenarioAddonMissing() const;
  // The playable whose scenario summary the pending start block shows; the world sets
  // it from the playable record's third word.
  void set_current_playable(uint32_t id);
  uint32_t current_playable() const;
  // The pending start block: the scenario summary the loading screen shows. Our own
  // layout of a "scenario_summary_param" record (keyed by playable id): u32 title
  // message id, then up to four u32 text ids (a 0 or the record's end stops them).
  struct PendingStart {
    static constexpr uint32_t kTextCapacity = 4;
    uint32_t title_id = 0;
    uint32_t text_ids[kTextCapacity] = {};
    uint32_t count = 0;
  };
  void ResetPendingState();
  // Fills the block from the current playable's record; false, with the block
  // cleared, without a current playable or its record.
  bool SetPendingStateFromScenario();
  PendingStart pending_start() const;

  // Location discovery: the "stage_location_param" records (table 4) that count are
  // those with a location id and a discovery flag (their first entering flag). When
  // every such flag is set in the main scenario (the scenario id is the hero's hash),
  // unlocks the location achievement (our own choice of id). False when table 4 is not
  // loaded, no record counts, a flag is clear, another scenario runs, or no
  // achievement service exists.
  static constexpr uint32_t kLocationAchievement = 25;
  bool CheckLocationDiscovery();

  // A stage's points of interest as the heads-up display marks them. The stage layer
  // hands them over for each stage it loads (the stage data that holds them is not
  // defined yet: this form is our own); an empty list clears the stage's points.
  struct StagePoint {
    float position[3];
    uint32_t crowd_id;  // 0 none; else the crowd character whose position the display uses
    uint8_t flags[2];
  };
  static constexpr uint32_t kStagePointListMax = 3;
  static constexpr float kStagePointRadius = 80.0f;
  void SetStagePoints(uint32_t stage_id, const StagePoint* points, uint32_t count);
  // Copies the stage's (at most 3) nearest points within `radius` of the position,
  // nearest first, into `out`; returns how many. 0 for stage 0, a stage without
  // points, a negative radius or null arguments.
  uint32_t FindStagePoints(StagePoint out[kStagePointListMax], uint32_t stage_id, const float position[3],
                           float radius = kStagePointRadius) const;

  // The game menu's opening: drops the crafting work list, makes the next inventory
  // build start afresh, rebuilds the tutorial list and decides whether the menu may
  // save (our own rule: a scenario is selected, the save-prohibition bit and the menu
  // block are clear, and no save or load runs). Returns the decision.
  bool PrepareGameMenu();
  bool game_menu_may_save() const;

 private:
  std::atomic<uint32_t> input_device_{0};
  std::atomic<uint32_t> key_layout_{1};
  std::vector<FastTravelTarget> fast_travel_;
  std::vector<MapArea> map_areas_;
  void CountTreasuresLocked();
  std::vector<uint32_t> tutorial_list_;
  uint32_t loading_tutorial_index_ = 0;
  uint32_t displayed_loading_tutorial_ = 0;
  uint32_t current_playable_ = 0;
  PendingStart pending_start_;
  struct StagePointList {
    uint32_t stage_id;
    std::vector<StagePoint> points;
  };
  std::vector<StagePointList> stage_points_;
  bool game_menu_may_save_ = false;
};

}  // namespace app::system
