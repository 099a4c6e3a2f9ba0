// A screen using the script types: a key-tag prompt, a made text, a bound motion, the
// popup option, and nodes left outside the tree.
string trace;
ui_node@ g_root;   // kept past the screen's tree: dropped when the module goes
ui_node@ g_loose;  // never attached: goes with the screen
ui_motion@ g_motion;

void on_create(ui_node@ root) {
  @g_root = root;
  ui_node@ prompt = ui_node(14, "prompt", root);
  prompt.set_text("prompt_message", true);
  ui_text@ count = ui_text("count_message", 4);
  ui_node@ counter = ui_node(14, "counter", root);
  counter.set_text(count);
  ui_node@ copy = ui_node(14, "copy", root);
  copy.set_text(count.get_text());
  @g_motion = ui_motion();
  g_motion.set_param(5, 0, 1, 0, 0, 10, 0, 0);
  g_motion.bind(prompt, 3);
  ui_popup_option@ option = create_popup_option(2, 1, 3);
  option.set_float(0, 3);
  option.set_int(5, 7);  // past the count: ignored
  trace += "popup:" + option.get_float(0) + "," + option.get_int(1) + "," + option.get_int(5) + ";";
  if (create_popup_option(9, 9, 9) is option) trace += "same;";
  @g_loose = ui_node(5, "loose", null);
  ui_node@ dropped = ui_node(0, "dropped", null);
  ui_node(5, "child", dropped);
}
