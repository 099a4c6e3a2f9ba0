#pragma once
// The engine object: one per process. Its run function owns the main thread: it runs
// the start-up steps in order, opens the window, runs one frame per pass of the main
// loop (suspending while the window is in the background or minimised) and tears
// everything down in reverse order. The application subclasses it and fills the
// hooks.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/objects/engine_class.h"
#include "engine/core/engine_platform.h"
#include "engine/core/engine_scheme.h"
#include "engine/core/engine_services.h"
#include "engine/views/engine_view.h"
#include "runtime/async/task_scheduler.h"

namespace zk {

class GraphicsItemList;

class EngineProxy : public EngineClass {
 public:
  static const TypeTag kTypeTag;
  // Keep the system and the display awake (continuous, system, display).
  static constexpr uint32_t kExecutionStateFlags = 0x80000003u;
  static constexpr uint32_t kPresentWaitStepMs = 33;
  static constexpr uint64_t kMaxCarriedLatenessUs = 4000;
  // Thrown by the asset step when the main archive can never become ready (a missing
  // file's result code: the start-up error of kind 0).
  static constexpr int32_t kStartupArchiveMissing = static_cast<int32_t>(0x80070002u);

  explicit EngineProxy(EngineScheme* scheme);
  ~EngineProxy() override;
  EngineProxy(const EngineProxy&) = delete;
  EngineProxy& operator=(const EngineProxy&) = delete;

  static EngineProxy* Get();

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }
  // default is the game's answer: the application engine runs the engine's own frame.
  virtual void ExecuteFrame();
  virtual void Suspend(uint32_t reason);
  virtual void Resume(uint32_t reason);
  virtual void SelectLanguage();
  virtual void InitMemory();
  virtual void ShutdownMemory();
  virtual void InitPlatform();
  virtual void ShutdownPlatform();
  virtual void InitTasks();
  virtual void ShutdownTasks();
  virtual void InitAssets();
  virtual void ShutdownAssets();
  virtual void InitDisplay();
  virtual void ShutdownDisplay();
  virtual void InitInput();
  virtual void ShutdownInput();
  virtual void InitCustom() {}
  virtual void ShutdownCustom() {}
  virtual void InitViews();
  virtual void ShutdownViews();
  virtual void StartRuntime();
  virtual void StopRuntime();
  // Runs the tear-downs of steps 20 down to 6 in reverse order. Each step is marked
  // undone before it runs, so an error path after a throwing step runs only the rest.
  virtual void Shutdown();
  // default is the game's answer: the application engine draws the engine's own frame.
  virtual void Render();
  // default is the game's answer: the application engine presents as the engine does.
  virtual void Present();
  virtual void WaitForNextFrame();
  virtual void ResizeViews(float width, float height);
  virtual bool PollStartupAssets() { return false; }
  virtual void ReleaseStartupAssets() {}
  virtual bool PollMoreStartupAssets() { return false; }
  virtual void ReleaseMoreStartupAssets() {}
  virtual void RegisterAssetKinds() {}
  virtual void UnregisterAssetKinds() {}
  virtual void OnInputPolled() {}
  virtual void StartSystems(uint32_t seed) = 0;
  virtual void StopSystems() = 0;
  virtual void OnAfterTickPhase(uint32_t phase) = 0;
  virtual void* GetViewCamera(uint32_t view) {
    (void)view;
    return nullptr;
  }
  virtual void PrepareView(void* context, uint32_t view) { (void)context, (void)view; }
  // default is the game's answer: the application engine draws nothing of its own in a
  // 3D view; what it shows there are graphics items.
  virtual void OnDrawOverlay(void* context, uint32_t view) { (void)context, (void)view; }
  virtual void OnDrawOverlayLate(void* context, uint32_t view) { (void)context, (void)view; }
  // default is the game's answer: the application engine's 2D screens are graphics items
  // of stage 2, drawn right after this hook.
  virtual void OnDraw2D(void* context, uint32_t view) { (void)context, (void)view; }
  virtual void OnViewsResized(float width, float height) { (void)width, (void)height; }
  virtual void OnSuspend(uint32_t reason) { (void)reason; }
  virtual void OnResume(uint32_t reason) { (void)reason; }

  // The run function; returns 0, or 1 when the main archive was missing or the platform
  // client's controller interface failed to stop, else the status RequestQuitWithStatus gave.
  int RunEngine();
  void UpdateFrame(float time_step);
  // The frame's tasks catch a device error thrown on the rendering thread here; the main
  // thread throws it again once the present task has finished.
  void NoteRenderingError(int32_t code);

  // Maps a thrown window or device result code to the start-up error kind
  // (0-2); -1 for code 0, which shows no message. A device removed, hung or reset
  // while presenting is a device error (kind 2).
  static int32_t StartupErrorKind(int32_t code);

  // Where the engine reaches the layers it sits on and the services above it. Not
  // owned; the defaults are headless and do nothing.
  void set_platform(EnginePlatform* platform) { platform_ = platform ? platform : &default_platform_; }
  void set_services(EngineServices* services) { services_ = services ? services : &default_services_; }
  // The display concern is a services object of its own: its InitDisplay and
  // ShutdownDisplay run in the display step (shader sets, the main scene graph); it makes
  // the views' cameras and fade quads and draws the fades and the views' constants.
  void set_display_services(EngineServices* services) {
    display_services_ = services ? services : &default_services_;
  }
  // The movie slots (not owned; null: every slot answers as closed).
  void set_movie_slots(MovieSlotServices* slots) { movie_slots_ = slots; }
  MovieSlotServices* movie_slots() const { return movie_slots_; }
  uint32_t movie_slot_count() const { return movie_slot_count_; }
  // Movie slot calls; a slot at or above the slot count, or without registered slots,
  // answers as a closed slot: false, IsMovieReady true, GetMoviePlayTime -1.0.
  void CreateMoviePlayers();
  void DestroyMoviePlayers();
  bool OpenMovie(uint32_t slot, uint32_t view, const char* path, uint8_t loop, float volume);
  void PlayMovie(uint32_t slot);
  void CloseMovie(uint32_t slot);
  void FadeMovieVolume(uint32_t slot, float target, float duration);
  bool IsMovieVolumeFading(uint32_t slot);
  bool IsMoviePlaying(uint32_t slot);
  bool IsMovieReady(uint32_t slot);
  float GetMoviePlayTime(uint32_t slot);
  // The post-process animation slots (not owned; null: the calls do nothing). Slots at
  // or above the count are ignored.
  void set_post_process_motions(PostProcessMotionServices* slots) { post_process_motions_ = slots; }
  uint32_t post_process_motion_count() const { return post_process_slot_count_; }
  void CreatePostProcessMotion(uint32_t slot, void* image, uint64_t size, uint8_t kind);
  void AddPostProcessMotionVolume(uint32_t slot, const float* placement, const float* half_extents, float weight);
  void SetPostProcessMotionParameters(uint32_t slot, const void* parameters);
  void ApplyPostProcessMotion(uint32_t slot, float time);
  void DestroyPostProcessMotion(uint32_t slot);
  // The 3D world's scene graph (not owned), handed to the renderer when the views are
  // made; the application creates it before the engine runs.
  void set_scene_graph(void* graph) { scene_graph_ = graph; }
  void* scene_graph() const { return scene_graph_; }
  static void RegisterRendererHooks(RendererHooks* hooks);
  static void RegisterRenderingThread(RenderingThreadHooks* hooks);
  EnginePlatform& platform() { return *platform_; }
  EngineServices& services() { return *services_; }
  EngineServices& display_services() { return *display_services_; }
  static RendererHooks& renderer();

  // Requests.
  void RequestQuit() { quit_request_.store(1, std::memory_order_release); }
  // Our own: RequestQuit, with the run function then answering `status` (unless the
  // run fails otherwise). Any thread.
  void RequestQuitWithStatus(int status) {
    quit_status_.store(status, std::memory_order_release);
    RequestQuit();
  }
  bool quit_requested() const { return quit_request_.load(std::memory_order_acquire) != 0; }
  // The event flag word; bit 0 is set while a cut scene that may be skipped plays (the
  // cut-scene player sets it at the start and clears it at its reset). Any thread.
  static constexpr uint32_t kEventFlagSkippableCutScene = 1;
  void SetEventFlags(uint32_t bits, bool on) {
    if (on) event_flags_.fetch_or(bits, std::memory_order_acq_rel);
    else event_flags_.fetch_and(~bits, std::memory_order_acq_rel);
  }
  uint32_t event_flags() const { return event_flags_.load(std::memory_order_acquire); }
  // Our own: a data file the run cannot go on without did not load. The first report
  // names it on stderr and ends the run with status 1; the run function then shows the
  // start-up error (kind 0) on the main thread. Any thread; later reports add nothing.
  void FailDataFile(const char* path, const char* reason);
  bool data_failed() const { return data_failed_.load(std::memory_order_acquire); }
  void RequestRenderScale(float scale) { requested_render_scale_ = scale; }
  void SetCursorVisible(bool visible) { cursor_visible_request_ = visible ? 1 : 0; }
  void CenterCursor();
  void ReleaseCursor() { cursor_lock_[2] = 0; }
  bool cursor_lock_requested() const { return cursor_lock_[2] != 0; }
  bool cursor_visible_requested() const { return cursor_visible_request_ != 0; }
  void set_frame_pacing_off(bool off) { frame_pacing_off_ = off ? 1 : 0; }
  void set_vsync_off(bool off) { vsync_off_ = off ? 1 : 0; }
  void set_input_disabled(uint32_t disabled) { input_disabled_ = disabled; }

  // State.
  EngineScheme* scheme() const { return scheme_; }
  MemoryAllocator* engine_heap() const { return engine_heap_; }
  uint64_t frame_counter() const { return frame_counter_.load(std::memory_order_acquire); }
  float elapsed_time() const { return elapsed_time_; }
  float time_step() const { return time_step_; }
  float frame_rate_cap() const { return frame_rate_cap_; }
  float base_frame_rate() const { return base_frame_rate_; }
  uint8_t suspend_bits() const { return suspend_bits_; }
  uint64_t frame_start() const { return frame_start_; }
  uint64_t pacing_reference() const { return pacing_reference_; }
  void set_pacing_reference(uint64_t us) { pacing_reference_ = us; }
  float requested_render_scale() const { return requested_render_scale_; }
  int32_t mouse_delta_x() const { return mouse_delta_[0]; }
  int32_t mouse_delta_y() const { return mouse_delta_[1]; }
  std::vector<EngineView>& views() { return views_; }
  // Bit i = view i: the views in the default masks of modes other than 2 (3D) and of
  // mode 2 (2D); graphics items take one of them as their default view mask.
  uint32_t view_mask_3d() const { return view_mask_3d_; }
  uint32_t view_mask_2d() const { return view_mask_2d_; }
  // The engine's graphics item list, made by the views step; null outside it.
  GraphicsItemList* graphics_item_list() const { return graphics_items_; }
  uint32_t current_view() const { return current_view_; }
  uint32_t language() const { return language_; }
  uint32_t second_language() const { return second_language_; }
  uint32_t pad_repeat_delay() const { return pad_repeat_[0]; }
  uint32_t pad_repeat_interval() const { return pad_repeat_[1]; }

  // User-interface scale against a virtual screen of 1920 x 1080: screen pixels per
  // virtual unit, and the virtual screen's size / 1920 and / 1080.
  void ComputeUserInterfaceScale(float width, float height);
  float ui_pixel_scale() const { return ui_scale_[0]; }
  float ui_width_scale() const { return ui_scale_[1]; }
  float ui_height_scale() const { return ui_scale_[2]; }

  // Screen fades of view `view`, layer 0-1, slot 0-1; every call does nothing (or answers
  // false) for a view past the count, a layer or slot outside 0-1 or a layer without a
  // fade quad. The queries take slot 2 and above as either slot.
  void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]);
  void EndFade(uint32_t view, int32_t layer, int32_t slot, float duration);
  // True while a slot is not idle (a completed fade to a colour still covers the view).
  bool IsFading(uint32_t view, int32_t layer, int32_t slot) const;
  bool IsFadingToColour(uint32_t view, int32_t layer, int32_t slot) const;
  bool IsFadingToClear(uint32_t view, int32_t layer, int32_t slot) const;
  // Advances the fades of one view and writes each active layer's colour into its quad
  // (slot 1 composited over slot 0).
  void UpdateViewFades(uint32_t view, float time_step);

  // Microseconds of the performance counter.
  static uint64_t NowMicroseconds();

 protected:
  // The application's language step records what it picked (the text language and the
  // text variant) after running SelectLanguage's own step.
  void set_language(uint32_t language, uint32_t second_language) {
    language_ = language;
    second_language_ = second_language;
  }

 private:
  void DrawMoviesOf(uint32_t view, void* context);
  // Start-up steps in order; each completed one is torn down on the error path.
  enum Step : uint32_t {
    kStepMemory, kStepPlatform, kStepTasks, kStepAssets, kStepDevice, kStepDisplay,
    kStepInput, kStepCustom, kStepViews, kStepRuntime, kStepCount
  };
  void RunStartup();
  void MainLoop();
  void TearDownAfterError();
  // Runs `step` as the tear-down of `done` unless it was torn down already.
  template <typename F>
  void TearDownStep(Step done, F&& step);
  void RethrowRenderingError();
  static void OnRenderSizeChanged(uint32_t width, uint32_t height);
  // The views step after the scene graph: views, render size, renderer and its hooks.
  void CreateViewsAndRenderer();
  // Frees the scene graph the views step made (none handed in) back to its heap.
  void ReleaseSceneGraph();
  // The fade layer (view, layer) when it can fade, else null.
  FadeLayer* FadeLayerAt(uint32_t view, int32_t layer);
  const FadeLayer* FadeLayerAt(uint32_t view, int32_t layer) const;
  void DrawGraphicsItems(uint32_t stage, uint32_t view_mask, void* context);
  static void DrawHook(void* context);
  static void InvokeDrawHook(RendererHooks::DrawHook hook, void* context);
  void StopRenderingThread();
  // Reports a main archive that can never become ready and throws kStartupArchiveMissing.
  [[noreturn]] void FailStartupArchive();
  static void PumpThunk(void* engine);
  static RenderingThreadHooks* RegisteredRenderingThread();

  EngineScheme* scheme_;
  MemoryAllocator* engine_heap_ = nullptr;  // "__os__"
  EnginePlatform default_platform_;
  EngineServices default_services_;
  EnginePlatform* platform_ = &default_platform_;
  EngineServices* services_ = &default_services_;
  EngineServices* display_services_ = &default_services_;
  MovieSlotServices* movie_slots_ = nullptr;
  PostProcessMotionServices* post_process_motions_ = nullptr;
  uint32_t second_language_ = 7;
  uint32_t language_ = 15;
  float base_frame_rate_ = 60.0f;
  float frame_rate_cap_ = 60.0f;
  float time_step_ = 1.0f / 60.0f;
  std::vector<EngineView> views_;
  float ui_scale_[3] = {1.0f, 1.0f, 1.0f};
  uint32_t view_mask_3d_ = 0;
  uint32_t view_mask_2d_ = 0;
  GraphicsItemList* graphics_items_ = nullptr;
  void* scene_graph_ = nullptr;
  // The heap the views step made the item list (and, when it made it, the scene graph) in.
  qor::memory::AllocatorBase* views_heap_ = nullptr;
  bool owns_scene_graph_ = false;
  uint32_t current_view_ = 0;
  float elapsed_time_ = 0.0f;
  std::atomic<uint64_t> frame_counter_{1};
  uint64_t frame_start_ = 0;
  uint64_t pacing_reference_ = 0;
  uint8_t suspend_bits_ = 0;
  std::atomic<uint8_t> quit_request_{0};
  std::atomic<uint32_t> event_flags_{0};
  std::atomic<int> quit_status_{0};
  std::atomic<bool> data_failed_{false};
  uint32_t movie_slot_count_;
  uint32_t post_process_slot_count_;
  float requested_render_scale_ = 0.0f;
  uint8_t vsync_off_ = 0;
  uint8_t frame_pacing_off_ = 0;
  uint32_t input_disabled_ = 0;
  int32_t mouse_delta_[2] = {0, 0};
  int32_t last_mouse_[2] = {0, 0};
  int32_t cursor_lock_point_[2] = {0, 0};
  uint8_t cursor_lock_[3] = {0, 0, 0};  // previous, current, requested
  uint8_t cursor_shown_ = 1;
  uint8_t cursor_visible_request_ = 1;
  uint32_t pad_repeat_[2] = {16, 4};
  bool completed_[kStepCount] = {};
  int exit_code_ = 0;
  std::atomic<bool> rendering_error_{false};
  std::atomic<int32_t> rendering_error_code_{0};
  qor::async::TaskScheduler* scheduler_ = nullptr;
  RenderingThreadHooks* started_rendering_thread_ = nullptr;
};

// The engine's frame counter, 0 while no engine object exists.
uint64_t CurrentFrameCounter();

}  // namespace zk
