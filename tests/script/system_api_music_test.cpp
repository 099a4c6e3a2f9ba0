// The music, sound and photo functions from scripts on the title screen (no world).
#include "effects_sound/game_sound/game_sound_controller.h"
#include "system_api_fixture.h"

namespace {

using script_test::SystemApiTest;

TEST_F(SystemApiTest, MusicPlayerMarks) {
  RunVoid("play_music_player(); set_music_player_random_mode(true);");
  EXPECT_EQ(db_->save_data().slot_data().music.mode, 3u);
  RunVoid("stop_music_player();");
  EXPECT_TRUE(RunBool("return !is_playing_music_player() && is_music_player_random_mode();"));
  // No track list yet: no tracks, nothing joins the playlist, nothing plays.
  RunVoid("set_playlist_music(0, true);");
  EXPECT_EQ(RunUint("return get_selectable_music_count() + get_playlist_music_count();"), 0u);
  EXPECT_FALSE(RunBool("return is_playlist_music_playing(0);"));
  EXPECT_EQ(RunUint("uint cue = 7; vptr a, b, c, d, e; bool marked = true; get_selectable_music_info(0, cue, a, b, c, d, e, marked);"
                    " if (marked) return 100; return cue;"),
            0u);
}

// Menu music takes slot 2 of the engine's sound controller; stopping it raises the slot's
// stop bit, which a new request clears.
TEST_F(SystemApiTest, MenuMusicOnSlotTwo) {
  app::system::GameSoundController sound(nullptr, nullptr);
  link_.sound = &sound;
  RunVoid("play_bgm('title');");
  EXPECT_EQ(sound.requested_mask(), 1u << 2);
  EXPECT_EQ(sound.release_mask(), 0u);
  RunVoid("stop_bgm();");
  EXPECT_EQ(sound.release_mask(), 1u << 2);
  RunVoid("play_bgm('title');");
  EXPECT_EQ(sound.release_mask(), 0u);
  link_.sound = nullptr;
}

TEST_F(SystemApiTest, WorldSoundAndPhotoFunctionsWithoutAWorld) {
  EXPECT_FLOAT_EQ(RunFloat("return photomenu_get_initial_exposure();"), 0.1f);
  EXPECT_FALSE(RunBool("return can_soundtrack_edit();"));
  EXPECT_EQ(RunUint("uint id = 5; vptr t; photomenu_get_frame_information(3, id, t); return id + photomenu_get_frame_count();"),
            0u);
  // Without an effect service, sound controller or world these reach nothing.
  RunVoid("play_se('menu_ok'); play_jingle('fanfare'); play_oneshot_sound(12); play_bgm('title'); stop_bgm();"
          " begin_soundtrack_edit(); end_soundtrack_edit(); play_selectable_music(0); photomenu_set_frame(1);"
          " photomenu_set_exposure(1); photomenu_set_depth_of_field(0.5); photomenu_set_filter(2);");
}

}  // namespace
