// A program's connection to its X server broken while the program writes to it: the test
// started the program with its display on a TXConnectionRelay, and the program's window is
// up on the server's screen.
#pragma once

#include "platform/win/tests/support/XConnectionRelay.h"
#include "platform/win/tests/support/XScreen.h"

// Cuts the program's writes through Relay, then covers the program's window (Window, on the
// screen of Screen, the server's) with another program's window and takes that away: the
// server asks the program to paint what was uncovered, so that it writes to its server
// without any input that would make it do something else, and its write fails.
void CutWritesAndMakeTheProgramWrite(TXConnectionRelay& Relay, TXScreen& Screen,
                                     const RECT& Window);
