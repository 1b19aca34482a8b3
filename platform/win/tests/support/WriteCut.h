// A program's connection to its X server broken while the program writes to it: the test
// started the program with its display on a TXConnectionRelay, and the program's window is
// up on the server's screen.
#pragma once

#include "platform/win/tests/support/XConnectionRelay.h"
#include "platform/win/tests/support/XScreen.h"

// Cuts the program's writes through Relay, then gives its window real input through the
// server (Screen): the pointer moves to Point of the screen, inside the window and where a
// click does nothing, and clicks there, so that the program soon writes to its server
// (focus, cursor, painting) and its write fails.
void CutWritesAndMakeTheProgramWrite(TXConnectionRelay& Relay, TXScreen& Screen, POINT Point);
