/*
 * Defines the one g_program object, which starts with the header's default values.
 */
#include "game/ProgramSettings.h"

ProgramSettings g_program;
