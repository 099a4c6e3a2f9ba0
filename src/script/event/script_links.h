#pragma once
// What the event scripts need of the levels above them, declared here and implemented
// there: the application engine (an extension of the world's EngineLink, installed as the
// one engine link), the cut-scene player and the story's talks and missions.
#include <cstdint>

#include "engine/assets/data_path.h"
#include "world/action/story_services.h"
#include "world/game_world/engine_link.h"

namespace app::system {

class Database;
class EffectService;
class GameSoundController;
class UIManager;
class PreloadSet;
struct CompositeIconRow;

// The key-icon set as key tags read it: the icon set's button labels (the icon message
// of each key) and the table of the four key-tag groups, each naming four keys.
struct KeyIconSet {
  const PreloadSet* icons = nullptr;
  const CompositeIconRow* groups = nullptr;
  uint32_t group_count = 0;
};

// The application engine as the event scripts and the story see it. The application
// engine implements it in place of the plain EngineLink and installs it with
// SetEngineLink; GetScriptEngineLink answers it, or null while the installed link (if
// any) is only a world link, in which case every engine request of the scripts goes
// nowhere and every engine query answers as for an idle engine.
class ScriptEngineLink : public EngineLink {
 public:
  // The parameter database; null before it exists.
  virtual Database* database() = 0;
  // Seconds of the last frame.
  virtual float frame_time() = 0;

  // Screen fades (view, layer 0-1, slot 0-1); EndFade is the world link's.
  virtual void StartFade(uint32_t view, int32_t layer, int32_t slot, float duration, const float colour[4]) = 0;
  virtual bool IsFading(uint32_t view, int32_t layer, int32_t slot) = 0;
  virtual bool IsFadingToColour(uint32_t view, int32_t layer, int32_t slot) = 0;
  virtual bool IsFadingToClear(uint32_t view, int32_t layer, int32_t slot) = 0;

  // The user-interface pause byte (set by the staff roll, read by wait mode 25).
  virtual uint8_t ui_pause() = 0;
  virtual void set_ui_pause(uint8_t value) = 0;
  // The scene-request word that tells the root layer what follows the world (our own
  // home for it until the Database carries it).
  virtual void set_scene_request(uint32_t word) = 0;

  // The screens of the user-interface managers, as wait mode 25 uses them.
  virtual bool AreScreensReady() = 0;
  virtual bool IsAnyScreenOpen() = 0;
  virtual void CreateLoadedScreens() = 0;
  virtual void SetUIEffectsPaused(bool paused) = 0;
  // Clears the screen manager's request byte and sets its request word to 0x80000000.
  virtual void ResetScreenRequest() = 0;

  // What the screens of the user-interface managers use of the engine: the effect
  // service (null before it exists) and the language font of a screen (select by font id,
  // language and page size; busy while its image loads; release). The button icon
  // textures are refreshed through EngineLink::RefreshButtonIconTextures.
  virtual EffectService* effect_service() = 0;
  virtual void SelectLanguageFont(uint32_t font_id, uint32_t language, uint32_t width, uint32_t height) = 0;
  virtual bool IsLanguageFontBusy() = 0;
  virtual void ReleaseLanguageFont(uint32_t font_id) = 0;
  // The loading screen's progress and its target, both in millionths.
  virtual void GetLoadingProgress(uint32_t* progress, uint32_t* weight) = 0;
  // Set once base archive 1 of the main data is ready.
  virtual bool base_data_ready() = 0;
  // The game's sound controller; null before it exists.
  virtual GameSoundController* sound_controller() = 0;
  // The application's three message tables (EngineLink::message_tables) also give the
  // texts script nodes show by name.
  // The key-icon set for the key tags of shown texts. Left empty here on purpose until the
  // engine overrides it: every key tag then stays as written.
  virtual KeyIconSet key_icon_set() { return {}; }

  // Event-script movies on a movie slot, our own home for the engine's movie calls as the
  // scripts make them. The defaults go to the engine's movie slots: the file of data
  // folder `folder` opens on view 0 at full volume; the application engine overrides the
  // opening (movie volume, the movie word's bit 0) and the closing (clears that bit).
  virtual bool OpenEventMovie(uint32_t slot, uint32_t folder, const char* name);
  // default is the game's answer: the engine's movie slot starts it.
  virtual void StartEventMovie(uint32_t slot);
  virtual void CloseEventMovie(uint32_t slot);
  // default is the game's answer: the engine's movie slot answers.
  virtual bool IsEventMoviePlaying(uint32_t slot);
  // The slot is empty, or its movie is prepared and not running.
  // default is the game's answer: the engine's movie slot answers.
  virtual bool IsEventMovieStopped(uint32_t slot);
  // Seconds played, -1.0 without a movie.
  // default is the game's answer: the engine's movie slot answers.
  virtual float GetEventMovieTime(uint32_t slot);
  // The user-interface manager of `kind` (0 HUD, 1 menus, 2 system screens) for screens
  // the event scripts open (the staff roll); null when none.
  virtual UIManager* screen_manager(uint32_t kind) {
    (void)kind;
    return nullptr;
  }
};

// The installed engine link when it is a script engine link, else null.
ScriptEngineLink* GetScriptEngineLink();

// The world's story services as the event scripts use them: the talks and missions the
// waits test and the talks' message tables. Without installed story services the waits
// on talks and missions are met at once.
class ScriptStoryServices : public game::action::StoryServices {
 public:
  // The mission manager holds an entry it has not started yet (or the game-data
  // manager's pending word is set).
  virtual bool IsMissionEntryPending() = 0;
  // The mission manager's wait flag.
  virtual bool IsMissionWaiting() = 0;
  // The talks (IsTalking, IsTalkActive) are the story services' own queries.
  virtual void LoadMessageTable(uint32_t talk_id) = 0;
  virtual void UnloadMessageTable(uint32_t talk_id) = 0;
  // A talk text for subtitles (the talk manager's look-up with talk id 0); null when the
  // story has none, and the engine's message tables are searched instead.
  virtual const char16_t* FindMessageText(uint32_t message_id) {
    (void)message_id;
    return nullptr;
  }
};

// The installed story services when they are the scripts' extension, else null.
ScriptStoryServices* GetScriptStoryServices();

namespace script {

// The cut-scene player as the script system calls it; the player links itself with
// ScriptSystem::SetCutScenePlayer.
class CutSceneLink {
 public:
  virtual ~CutSceneLink() = default;
  virtual void Reset() = 0;
  virtual bool IsStarted() = 0;
  virtual void LoadCutSceneScript(uint32_t cut_scene_id, uint32_t value) = 0;
  virtual void RunCutSceneScript(uint32_t cut_scene_id, uint32_t value) = 0;
  virtual void UnloadCutSceneScript(uint32_t cut_scene_id) = 0;
  virtual bool IsCutSceneScriptFinished(uint32_t cut_scene_id) = 0;
  virtual bool IsCutSceneScriptLoaded(uint32_t cut_scene_id) = 0;
};

}  // namespace script
}  // namespace app::system
