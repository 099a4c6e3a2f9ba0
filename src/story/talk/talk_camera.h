#pragma once
// The talk camera's bookkeeping and geometry: the two participant lists that command 43
// fills, the saved orientations of the characters under talk control (at most 16: the
// player and 15 others), the offset angle of a two-shot, the lengthened anchor vector of
// a group shot, the look-at matrix and the fitting of the camera distance to the points
// that must stay in view.
#include <cstdint>
#include <vector>

namespace app::game::action {

inline constexpr uint32_t kMaxSavedParticipants = 16;

struct TalkVec3 {
  float x = 0, y = 0, z = 0;
};

struct TalkParticipant {
  uint32_t actor_id = 0;
  bool flag_a = false;
  bool flag_b = false;
};

struct SavedParticipant {
  uint32_t actor_id = 0;
  float euler[3] = {};
};

struct TalkCamera {
  std::vector<TalkParticipant> first;
  bool first_started = false;
  std::vector<TalkParticipant> second;
  bool second_started = false;
  bool projection_marker = false;
  SavedParticipant saved[kMaxSavedParticipants];
  uint32_t saved_count = 0;

  // Command 43: placement 0-2 into the first list, 3-5 into the second; 1 and 4 set
  // flag A, 2 and 5 flag B. The first addition after a shot empties the list.
  void AddParticipant(uint32_t actor_id, uint32_t placement);
  void ClearSaved();
  // Keeps the first 16 ids (the rest are not taken under talk control).
  void Save(const uint32_t* ids, uint32_t count);
};

// 3x4 view matrix rows: right, up, forward, each with its translation in w.
struct TalkViewMatrix {
  float row[3][4] = {};
};

TalkViewMatrix MakeLookAtMatrix(const TalkVec3& eye, const TalkVec3& up, const TalkVec3& target);
// The largest dot product of the view-space points with `axis`; the lowest float when none.
float ProjectMaxAlongAxis(const TalkVec3* points, uint32_t count, const TalkViewMatrix& view, const TalkVec3& axis);
// The world-space offset that frames the points: centred across (x) and up (y) when asked,
// and pulled back (z) until every point lies inside the field of view plus `margin`.
TalkVec3 FitCameraDistance(const TalkVec3* points, uint32_t count, const TalkViewMatrix& view, float fov,
                           float aspect, float margin, bool centre_x, bool centre_y, bool fit_depth);
// Two-shot offset angle in degrees: 40 with the characters together, 10 from 3 units apart.
float TwoShotAngleDegrees(float distance);
// The group shot's anchor vector V (height 0) lengthened by k; when V is zero (the anchor at
// the group centre) the eye side E0 - T stands for it, else (0, 0, 1).
TalkVec3 LengthenAnchor(const TalkVec3& v, float k, const TalkVec3& eye_side);

// What a two-shot is composed from: character A (always present) and, when present,
// character B. Bone points: the first (not yet raised) and the second.
struct TwoShotSubject {
  TalkVec3 first_point;
  TalkVec3 second_point;
  float height = 0;
  bool has_model = false;
  TalkVec3 forward;  // the forward axis divided by the scale (used without B)
};

struct TalkShot {
  TalkVec3 eye;
  TalkVec3 target;
  float yaw_a = 0;  // A turns to face B's first point
  float yaw_b = 0;  // B turns to face A's head
};

struct TalkLens {
  TalkVec3 eye;  // the current eye E0
  TalkVec3 up;
  float fov = 0;  // vertical, radians
  float aspect = 1;
  float near_distance = 0.1f;
};

// True when a camera swept along the segment from `from` by `delta` hits nothing.
using TalkSweepClear = bool (*)(void* context, const TalkVec3& from, const TalkVec3& delta);

// The two-shot: the camera swings about the pair's midpoint by the offset angle (first one
// way, then the other) and is pulled back to frame both; a blocked shot falls back to
// looking at B from the current eye (or from A's head when that is nearer B).
TalkShot ComposeTwoShot(const TwoShotSubject& a, const TwoShotSubject* b, const TalkLens& lens,
                        TalkSweepClear clear, void* context);

// A present character of a group shot: its list, flags, position, height and bone points
// (the first raised by 0.5 when it has a model).
struct GroupSubject {
  bool in_first = false;
  bool flag_a = false;
  bool flag_b = false;
  TalkVec3 position;
  float height = 0;
  TalkVec3 first_point;
  TalkVec3 second_point;
};

// A subject that turns (yaw) to face a group centre and looks at it at a height.
struct GroupTurn {
  uint32_t index;
  float yaw;
  TalkVec3 look_point;
  float look_height;
};

// The group shot: the anchor (nearest first-list subject, else `player`), the two nearest
// second-list subjects, the camera swung about the group so that the subjects spread
// across the view, and pulled back to frame them; `turns` (optional) says who faces whom.
TalkShot ComposeGroupShot(const std::vector<GroupSubject>& subjects, const GroupSubject* player,
                          const TalkLens& lens, TalkSweepClear clear, void* context, std::vector<GroupTurn>* turns);

}  // namespace app::game::action
