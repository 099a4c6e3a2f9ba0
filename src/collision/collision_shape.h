#pragma once
// The unit of the collision subsystem: a named engine object with a kind, category, mask
// and exclude bits, an id, user data and an enabled bit, plus the current and previous
// frame's contact lists. Two shapes are tested by double dispatch: Test on A calls the
// slot of B named after A's kind with the two swapped, and a slot without an algorithm of
// its own hands the call back the same way, so each pair reaches the one test for it.
#include <cstdint>

#include "collision/collision_records.h"
#include "collision/contact_list.h"
#include "engine/objects/engine_object.h"
#include "runtime/util/linked_list_node.h"

namespace zk {

class CollisionShape;

// Where SetActive sends its activate and deactivate commands: the collision checker
// registers itself here. With none registered SetActive changes nothing.
class CollisionCommandSink {
 public:
  virtual void QueueActivate(CollisionShape* shape, bool active) = 0;

 protected:
  ~CollisionCommandSink() = default;
};
void SetCollisionCommandSink(CollisionCommandSink* sink);
CollisionCommandSink* GetCollisionCommandSink();

class CollisionShape : public EngineObject, public qor::util::TLinkedListNode<CollisionShape> {
 public:
  static const TypeTag kTypeTag;
  static constexpr uint8_t kEnabled = 0x01;

  CollisionShape(uint32_t kind, uint64_t category_bits, const char* name);
  ~CollisionShape() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }
  virtual bool IsValid() const { return true; }
  // Overlap of the two world boxes (touching counts); TestBounds asks the other shape.
  virtual bool TestBounds(const CollisionShape& other) const = 0;
  virtual bool TestBoundsPair(const CollisionShape& other) const = 0;
  // The dispatch entry; `hit` may be null.
  virtual bool Test(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const = 0;
  // The same with a default option.
  bool Test(const CollisionShape& other, CollisionHitRecord* hit) const {
    const CollisionQueryOption option;
    return Test(other, option, hit);
  }
  // Answers of this shape against a partner of the named kind; false unless overridden.
  virtual bool TestGroup(const CollisionShape& other, const CollisionQueryOption& option,
                         CollisionHitRecord* hit) const;
  virtual bool TestHeightField(const CollisionShape& other, const CollisionQueryOption& option,
                               CollisionHitRecord* hit) const;
  virtual bool TestMesh(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  virtual bool TestCylinder(const CollisionShape& other, const CollisionQueryOption& option,
                            CollisionHitRecord* hit) const;
  virtual bool TestSweptSphere(const CollisionShape& other, const CollisionQueryOption& option,
                               CollisionHitRecord* hit) const;
  virtual bool TestCapsule(const CollisionShape& other, const CollisionQueryOption& option,
                           CollisionHitRecord* hit) const;
  virtual bool TestLine(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  virtual bool TestBox(const CollisionShape& other, const CollisionQueryOption& option, CollisionHitRecord* hit) const;
  virtual bool TestSphere(const CollisionShape& other, const CollisionQueryOption& option,
                          CollisionHitRecord* hit) const;

  uint32_t GetKind() const { return kind_; }
  uint64_t GetCategoryBits() const { return category_bits_; }
  uint64_t GetMaskBits() const { return mask_bits_; }
  void SetMaskBits(uint64_t bits) { mask_bits_ = bits; }
  uint64_t GetExcludeBits() const { return exclude_bits_; }
  void SetExcludeBits(uint64_t bits) { exclude_bits_ = bits; }
  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  void* GetUserData() const { return user_pointer_; }
  uint32_t GetUserWord() const { return user_word_; }
  void SetUserData(void* pointer, uint32_t word) {
    user_pointer_ = pointer;
    user_word_ = word;
  }
  bool HasUserData() const { return user_pointer_ != nullptr; }
  bool IsEnabled() const { return (shape_flags_ & kEnabled) != 0; }
  void SetEnabled(bool enabled) { shape_flags_ = enabled ? (shape_flags_ | kEnabled) : (shape_flags_ & ~kEnabled); }
  // Queues an activate or deactivate command with the registered checker.
  void SetActive(bool active);
  // The first float of the kind parameters (the sphere radius); 0 for kinds without one.
  virtual float GetFloatParam() const { return 0.0f; }

  // Contact lists.
  void SwapContactLists();
  // Empties both lists: a shape leaving the update keeps no contacts to report later.
  void ClearContactLists() {
    lists_[0].Clear();
    lists_[1].Clear();
  }
  // Inserts into the current list in ascending partner-id order; nothing when present.
  void AddContact(uint32_t partner_id, uint32_t own_leaf_id, uint32_t partner_leaf_id, uint64_t own_mask_hit,
                  uint64_t partner_mask_hit);
  bool HasContact(uint32_t partner_id) const { return current().Contains(partner_id); }
  bool HadContact(uint32_t partner_id) const { return previous().Contains(partner_id); }
  uint64_t GetCurrentContactCount() const { return current().count(); }
  const CollisionContactEntry& GetCurrentContact(uint64_t i) const { return current()[i]; }
  uint64_t GetPreviousContactCount() const { return previous().count(); }
  uint32_t GetPreviousContactPartnerId(uint64_t i) const { return previous()[i].partner_id; }
  uint32_t GetPreviousContactLeafId(uint64_t i) const { return previous()[i].own_leaf_id; }
  uint32_t GetPreviousContactPartnerLeafId(uint64_t i) const { return previous()[i].partner_leaf_id; }
  uint64_t GetPreviousContactMask(uint64_t i) const { return previous()[i].own_mask_hit; }
  uint64_t GetPreviousContactPartnerMask(uint64_t i) const { return previous()[i].partner_mask_hit; }

 protected:
  // The frame of a primitive test: the record's hit byte cleared first, and on a hit
  // shape and leaf A = this shape, shape and leaf B = the partner.
  static void BeginTest(CollisionHitRecord* hit) {
    if (hit != nullptr) hit->hit = 0;
  }
  static float* PointOf(CollisionHitRecord* hit) { return hit != nullptr ? hit->point : nullptr; }
  bool Report(bool touched, const CollisionShape& partner, CollisionHitRecord* hit) const {
    if (touched && hit != nullptr) {
      hit->hit = 1;
      hit->shape_a = hit->leaf_a = this;
      hit->shape_b = hit->leaf_b = &partner;
    }
    return touched;
  }

 private:
  const CollisionContactList& current() const { return lists_[current_list_]; }
  const CollisionContactList& previous() const { return lists_[1 - current_list_]; }

  uint32_t kind_;
  uint64_t category_bits_;
  uint64_t mask_bits_ = 0;
  uint64_t exclude_bits_ = 0;
  void* user_pointer_ = nullptr;
  uint32_t user_word_ = 0;
  uint32_t id_ = 0;
  uint8_t shape_flags_ = 0;
  CollisionContactList lists_[2];
  uint32_t current_list_ = 0;
};

}  // namespace zk
