// The system message screen: shows the engine's message. By the message's parameter: 0,
// the program hides it; 1, the decide key closes it; 2, a question: the decide key answers
// with the first choice (0), the cancel key with the second (1).
ui_node@ message_text;
ui_node@ decide_button;
ui_node@ cancel_button;

void on_create(ui_node@ root) {
  vptr text;
  bool kind;
  uint parameter;
  get_system_message_data(text, kind, parameter);
  @message_text = ui_node(14, "message", root);
  message_text.set_text(text);
  if (parameter == 0) return;
  @decide_button = ui_node(1, "decide", root);
  decide_button.set_label("decide");
  decide_button.set_shortcut(0x2);
  if (parameter != 2) return;
  @cancel_button = ui_node(1, "cancel", root);
  cancel_button.set_label("cancel");
  cancel_button.set_shortcut(0x1);
}

void on_decided(const string &in label, uint id) {
  set_system_message_result(label == "cancel" ? 1 : 0);
  exit_request();
}
