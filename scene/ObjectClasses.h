// The object class table: the "class" key of an object section names one of
// eleven classes (the digit of a ship name is its size in cells).
#pragma once

#include "engine/Config.h"

enum EObjectClass {
    kClassNone = 0,
    kClassShip1 = 1,
    kClassShip4 = 4,
    kClassSpaceship1 = 5,
    kClassSpaceship4 = 8,
    kClassBird = 9,
    kClassStatic = 10,
    kClassStarSky = 11,
};

extern const SNameValue ObjectClassTable[];

// The class of an object section; 0 when it names none (the section is skipped).
int GetObjectClass(CConfig* config, const char* section);

// The episode the scene shows (0, 1 sea; 2, 3 space); the application keeps
// it equal to its episode number.
extern int iSceneEpisode;
