// A menu screen that records the entries it runs.
string trace;

void on_load() { trace += "load;"; }
void on_create() { trace += "create;"; }
void on_create_end() { trace += "create_end;"; }
void on_resume(string child) { trace += "resume:" + child + ";"; }
void on_pause(bool a, bool b, bool c) {
  trace += "pause:";
  trace += a ? 1 : 0;
  trace += b ? 1 : 0;
  trace += c ? 1 : 0;
  trace += ";";
}
void update_button_display() { trace += "buttons;"; }
