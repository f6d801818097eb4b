// What the game program exports by name to the menu library it loads.
#pragma once

#define KELVOR_EXPORT __attribute__((visibility("default")))
