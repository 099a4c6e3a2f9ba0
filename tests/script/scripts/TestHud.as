// A HUD screen without entries of its own besides its creation.
string trace;

void on_create() { trace += "create;"; }
