#pragma once
// The two small machines each game camera owns. The state machine picks the kind of
// behaviour the camera runs (0 orbit, 1 aiming, 2 none) from per-state conditions on
// two request bits; the parameter machine picks the "camera_param" record from
// prioritised requests (lower priority value wins, the newest among equals). Both only
// decide: the owner pushes layers and switches records. No lock: the owner's update and
// its users run in different tick phases.
#include <cstdint>
#include <vector>

namespace app::system {

class GameCamera;

class GameCameraStateMachine {
 public:
  // Request bits of Evaluate.
  static constexpr uint32_t kInputGiven = 0x1;
  static constexpr uint32_t kAimRequested = 0x2;
  static constexpr uint32_t kNoState = 0xFFFFFFFFu;

  struct ConditionData {
    uint32_t kind;
    uint32_t target;  // the id of the state to switch to
  };
  struct StateData {
    uint32_t id;
    std::vector<ConditionData> conditions;
  };

  explicit GameCameraStateMachine(GameCamera* owner = nullptr) : owner_(owner) {}

  // False, nothing changed, when the id is already listed.
  bool AddState(uint32_t id);
  // False when either state is missing.
  bool AddCondition(uint32_t from_id, uint32_t to_id, uint32_t kind);
  // Deletes every state; the current id stays (the owner sets it next).
  void Clear() { states_.clear(); }
  // The first satisfied condition of the current state names the next state (none when
  // its id is not listed); a change calls the owner's PushBehaviorLayer(old, new).
  void Evaluate(uint32_t bits);

  bool HasState(uint32_t id) const { return Find(id) != nullptr; }
  uint32_t current() const { return current_; }
  void set_current(uint32_t id) { current_ = id; }
  const std::vector<StateData>& states() const { return states_; }

 private:
  static bool Satisfied(uint32_t kind, uint32_t bits);
  const StateData* Find(uint32_t id) const;

  GameCamera* owner_;
  uint32_t current_ = kNoState;
  std::vector<StateData> states_;
};

class GameCameraParamMachine {
 public:
  struct ParamData {
    uint32_t id;
    uint32_t priority;
    float blend_frames;
  };
  static constexpr float kDefaultBlendFrames = 30.0f;

  explicit GameCameraParamMachine(GameCamera* owner = nullptr) : owner_(owner) {}

  // Exclusive first removes the requests of the same priority with another id; a request
  // of a listed id takes the new priority and blend in place, others go to the front.
  void SetParam(uint32_t id, uint32_t priority, float blend_frames, bool exclusive);
  // The next switch blends over blend_frames when it is positive.
  void RemoveParamsOfPriority(uint32_t priority, float blend_frames);
  // When the list changed: switches the owner to the winner (or to the default record, id
  // 0, over 30 frames when no request remains).
  void Update();
  void Clear();

  uint32_t current_id() const { return current_id_; }
  bool dirty() const { return dirty_ != 0; }
  float blend_override() const { return blend_override_; }
  const std::vector<ParamData>& params() const { return params_; }

 private:
  void Switch(uint32_t id, float blend);

  GameCamera* owner_;
  uint32_t current_id_ = 0;
  std::vector<ParamData> params_;  // newest first
  float blend_override_ = 0.0f;
  uint8_t dirty_ = 0;
};

}  // namespace app::system
