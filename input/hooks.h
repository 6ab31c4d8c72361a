// Actions that the interactive library starts but that live in higher layers. main() fills
// the table at start-up; an empty entry means the action is not available and nothing
// happens. This is the only way input/ and screen/ call upwards.
#pragma once

struct AppHooks {
    void (*on_calculator_key)();   // Alt-C: the calculator; leaves its result in paste_buffer
    void (*before_dos_command)();  // before a DOS command: the open database files onto disk
};

extern AppHooks app_hooks;

// Empties the table (tests, and the load-time state).
void reset_hooks();
