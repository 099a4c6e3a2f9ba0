#pragma once
// Type-erased callback of a fixed signature: a functor object taken from an allocator,
// an invoker, and the allocator. Copying clones the functor object into the same
// allocator; an empty function holds no functor and is never called.
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/util/default_allocator.h"

namespace qor::util {

template <typename Signature, typename A = memory::AllocatorBase>
class Function;

template <typename R, typename... Args, typename A>
class Function<R(Args...), A> {
 public:
  Function() = default;

  // An allocation failure leaves the function empty.
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function>>>
  Function(F&& f, A* allocator = DefaultAllocatorFor<A>()) : allocator_(allocator) {  // NOLINT: implicit by design
    using Held = Holder<std::decay_t<F>>;
    if (allocator == nullptr) return;
    void* storage = allocator->Allocate(sizeof(Held), AllocationAlignment<Held>());
    if (storage == nullptr) return;
    functor_ = new (storage) Held(std::forward<F>(f));
    invoker_ = &Held::Invoke;
  }

  Function(const Function& other) : invoker_(other.invoker_), allocator_(other.allocator_) {
    if (other.functor_ != nullptr && allocator_ != nullptr) functor_ = other.functor_->Clone(allocator_);
    if (functor_ == nullptr) invoker_ = nullptr;
  }
  Function(Function&& other) noexcept
      : functor_(std::exchange(other.functor_, nullptr)),
        invoker_(std::exchange(other.invoker_, nullptr)),
        allocator_(other.allocator_) {}
  Function& operator=(const Function& other) {
    if (this != &other) {
      Function copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Function& operator=(Function&& other) noexcept {
    if (this != &other) {
      Clear();
      functor_ = std::exchange(other.functor_, nullptr);
      allocator_ = other.allocator_;
      invoker_ = std::exchange(other.invoker_, nullptr);
    }
    return *this;
  }
  ~Function() { Clear(); }

  explicit operator bool() const { return functor_ != nullptr; }

  // An empty function does nothing and answers a value-initialised result.
  R operator()(Args... args) const {
    if (functor_ == nullptr) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return invoker_(functor_, std::forward<Args>(args)...);
  }

  void Clear() {
    if (functor_ == nullptr) return;
    functor_->~Callable();
    allocator_->Free(functor_);
    functor_ = nullptr;
    invoker_ = nullptr;
  }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual Callable* Clone(A* allocator) const = 0;
  };

  template <typename F>
  struct Holder final : Callable {
    template <typename G>
    explicit Holder(G&& g) : f(std::forward<G>(g)) {}
    Callable* Clone(A* allocator) const override {
      void* storage = allocator->Allocate(sizeof(Holder), AllocationAlignment<Holder>());
      return storage == nullptr ? nullptr : new (storage) Holder(f);
    }
    static R Invoke(Callable* c, Args... args) { return static_cast<Holder*>(c)->f(std::forward<Args>(args)...); }
    F f;
  };

  using Invoker = R (*)(Callable*, Args...);

  Callable* functor_ = nullptr;
  Invoker invoker_ = nullptr;
  A* allocator_ = nullptr;
};

}  // namespace qor::util
