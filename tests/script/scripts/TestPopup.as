// A popup screen that records the entries it runs.
string trace;

void on_load() { trace += "load;"; }
void on_create() { trace += "create;"; }
void update_button_display() { trace += "buttons;"; }
