#pragma once
// The actors' world hooks of a game world that keeps every notification posted: its
// kind and a copy of its payload (the poster's stack record is gone after the call).
#include <cstdint>
#include <cstring>
#include <vector>

#include "actors/actor_world_hooks.h"

namespace app::actor::testing {

class WorldPostRecorder : public ActorWorldHooks {
 public:
  struct Post {
    uint32_t kind;
    uint8_t bytes[32];
    template <typename T>
    T As() const {
      static_assert(sizeof(T) <= sizeof bytes);
      T t;
      std::memcpy(&t, bytes, sizeof t);
      return t;
    }
  };
  WorldPostRecorder() { SetActorWorldHooks(this); }
  ~WorldPostRecorder() override { SetActorWorldHooks(nullptr); }

  void PostWorldNotification(uint32_t kind, const void* payload) override {
    Post p{kind, {}};
    std::memcpy(p.bytes, payload, PayloadSize(kind));
    posts.push_back(p);
  }
  ActorIdList LockWorldActorList() override { return {}; }
  void UnlockWorldActorList() override {}
  void PushGameEvent(uint32_t, const void*, uint32_t) override {}

  std::vector<Post> Of(uint32_t kind) const {
    std::vector<Post> out;
    for (const Post& p : posts)
      if (p.kind == kind) out.push_back(p);
    return out;
  }
  std::vector<Post> posts;

 private:
  // The payload sizes of the world's kinds the behaviours post (a word for the orders of
  // the enemy groups).
  static uint32_t PayloadSize(uint32_t kind) {
    switch (kind) {
      case 4:
        return 8;   // union-action order
      case 8:
      case 16:
        return 16;  // boss fog order, character event order
      default:
        return 4;
    }
  }
};

}  // namespace app::actor::testing
