// The table of upward hooks; see hooks.h.
#include "input/hooks.h"

AppHooks app_hooks = {};

void reset_hooks() {
    app_hooks = AppHooks{};
}
