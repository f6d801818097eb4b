// The second person of a game on one machine plays through the computer
// opponent's input face: it places the second fleet on the right-hand board
// and fires at the left-hand one, and passes everything else on to the
// application's input face.
#include "game/HotSeat.h"

bool bProgramHuman = false;
bool bAutoPlacement = false;
int iPublishedConnectionKind = 0;
bool hotSeat = false;

int hotSeatRotation = 0;
bool hotSeatAlongY = false;
bool hotSeatFacing = false;
bool secondPlayerPlacing = false;
bool paletteTookPress = false;
bool placementActive = false;
unsigned hotSeatLastPress = 0;
