// The options screen's changes: one volume and one key binding of the keyboard row.
void apply_options() {
  set_sound_volume(1, 7);
  assign_action_input_key(2, 0, get_action_input_key(2, 1));
}
