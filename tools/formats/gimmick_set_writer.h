#pragma once
// Builds a mission's gimmick files on a streamed stage from a text manifest: the chunks'
// placement files ("stage/locate_gimmick/<chunk>/<mission>_gimmick.qarc"), the action
// archives ("stage/gimmick_action/<id>/action.qarc": a one-state ".estm" machine and a
// settings parameter set) and square collision archives
// ("stage/gimmick_figure/<id>/collision.qarc").
//
// Statements, one a line ('#' starts a comment; numbers may be hexadecimal):
//   stage <id>            chunks <x> <y> <z>      chunk_size <x> <y> <z>    mission <id>
//   origin <x> <y> <z>    (the stage origin: placements are written relative to it)
//   place <chunk x> <chunk z> <placement id> <type id> <x> <y> <z> <variant> <reward id>
//         <flag 0> <flag 1> <flag 2>   (world position; bounds one unit around it)
//   extra <placement id> <word>...     (the placement's extra block; f:<value> is a float)
//   action <action id>                 (an action archive; a one-state machine unless
//                                       states follow)
//   state <action id> <state id> [<command> <word>...]  (a state of the action's
//                                       machine, ids ascending, the first initial;
//                                       entering it runs that gimmick command with the
//                                       words as its argument block)
//   next <action id> <from> <to> [<category>:]<condition>  (a transition on a condition of
//                                       that category, "gimmick" when none is named)
//   setting <action id> <name> <word>...
//   collision <figure id> <size>       (a square of that size on entry 0)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/gimmick_placement_writer.h"
#include "formats/stage_writer.h"

namespace formats {

struct GimmickSetDesc {
  struct Place {
    uint32_t chunk[2] = {};
    GimmickPlacementDesc record;
    std::vector<uint8_t> extra;
  };
  struct MachineState {
    uint32_t action_id = 0;
    uint32_t id = 0;
    std::string command;  // empty: none
    std::vector<uint8_t> arguments;
  };
  struct MachineTransition {
    uint32_t action_id = 0;
    uint32_t from = 0, to = 0;
    std::string category = "gimmick";
    std::string condition;
  };
  struct Setting {
    uint32_t action_id = 0;
    std::string name;
    std::vector<uint8_t> payload;
  };
  uint32_t stage_id = 1;
  uint32_t chunks[3] = {1, 1, 1};
  float chunk_size[3] = {128, 128, 128};
  float origin[3] = {0, 0, 0};
  uint32_t mission = 0;
  std::vector<Place> places;
  std::vector<uint32_t> actions;
  std::vector<Setting> settings;
  std::vector<MachineState> states;
  std::vector<MachineTransition> transitions;
  std::vector<std::pair<uint32_t, float>> collisions;
};

bool ParseGimmickSetManifest(std::string_view text, GimmickSetDesc* out, std::string* error);
std::vector<StageFile> BuildGimmickSetFiles(const GimmickSetDesc& desc);

}  // namespace formats
