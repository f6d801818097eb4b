/*
 * Maps the class names in object sections to their numbers through a null-terminated table, and
 * holds the episode being shown.
 */
#include "scene/ObjectClasses.h"

const SNameValue ObjectClassTable[] = {
    {"ship1", 1},      {"ship2", 2},      {"ship3", 3},      {"ship4", 4}, {"spaceship1", 5}, {"spaceship2", 6},
    {"spaceship3", 7}, {"spaceship4", 8}, {"bird", 9},       {"static", 10}, {"starsky", 11},  {nullptr, 0},
};

int iSceneEpisode = 0;

int GetObjectClass(CConfig* config, const char* section)
{
    return config->GetFlags(section, "class", ObjectClassTable, 11);
}
