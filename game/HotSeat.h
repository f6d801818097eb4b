// What the placement and the second person of a game on one machine share:
// the menu bridge's view of the game being played, and the state of the
// second person's mouse placement. One machine, one second player, so these
// are program-wide.
#pragma once

class CInputListener;

// The application's input face, where the second person's input goes on to.
extern CInputListener* pAppInputFace;
// The application's attract demo runs: nobody plays by hand then.
extern bool bDemoRunning;

// Filled by the menu bridge when a game starts.
extern bool bProgramHuman;          // the program's copy of bHuman: the opponent is a person
extern bool bAutoPlacement;         // the program's automatic-placement flag
extern int iPublishedConnectionKind; // the connection kind of the last menu call
extern bool hotSeat;                // a person, dpLOCAL, automatic placement off

// The second person's placement by mouse.
extern int hotSeatRotation;     // 0..3, a right click turns it
extern bool hotSeatAlongY;      // the preview lies along board y
extern bool hotSeatFacing;      // facing of the next enemy ship received
extern bool secondPlayerPlacing;
extern bool paletteTookPress;   // the palette took the last press
extern bool placementActive;    // a fleet is being placed by mouse
extern unsigned hotSeatLastPress; // ms of the last press of a button other than the left
