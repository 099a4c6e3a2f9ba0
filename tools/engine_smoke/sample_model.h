#pragma once
// The smoke run's sample model and contacts, for the parts no other sample reaches: a model
// of three four-node chains whose roots sway with a looping motion played through a node
// blender, two chains hanging as a grid cloth and the third as a simple cloth; and two
// collision workers touching every frame through the collision dispatcher.
#include <cstdint>
#include <string>
#include <vector>

namespace qor::motion {
class MotionData;
class NodePlayer;
class NodeBlender;
}
namespace qor::node {
class ModelNode;
class ClothSet;
}

namespace smoke {

class SampleContacts;

class SampleModel {
 public:
  SampleModel() = default;
  ~SampleModel();
  SampleModel(const SampleModel&) = delete;
  SampleModel& operator=(const SampleModel&) = delete;

  // Once per frame: builds everything on the first call, then plays the motion, blends it
  // into the model, updates the model, steps the cloth and runs one dispatch of contacts.
  void Frame(float seconds);
  void Stop();

  bool failed() const { return failed_; }
  // The motion reached the nodes through the blender, the grid cloth and the simple cloth
  // rewrote their lower nodes, and a dispatch processed the workers' contacts.
  bool blended() const { return blended_; }
  bool grid_cloth_ran() const { return grid_moved_; }
  bool simple_cloth_ran() const { return simple_moved_; }
  bool contacts_processed() const;
  // Names the parts that have not run yet, comma-separated; empty when all ran.
  std::string Pending() const;

 private:
  bool Build();

  std::vector<uint8_t> motion_image_;
  std::vector<uint8_t> cloth_description_;
  qor::node::ModelNode* model_ = nullptr;
  qor::motion::MotionData* motion_ = nullptr;
  qor::motion::NodePlayer* player_ = nullptr;
  qor::motion::NodeBlender* blender_ = nullptr;
  qor::node::ClothSet* cloth_ = nullptr;
  SampleContacts* contacts_ = nullptr;
  bool built_ = false;
  bool failed_ = false;
  bool blended_ = false;
  bool grid_moved_ = false;
  bool simple_moved_ = false;
  bool contacts_done_ = false;
  float rest_grid_tip_[3] = {};
  float rest_simple_tip_[3] = {};
};

}  // namespace smoke
