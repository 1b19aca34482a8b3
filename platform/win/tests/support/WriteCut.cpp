// A program's connection broken while it writes (see WriteCut.h).
#include "platform/win/tests/support/WriteCut.h"

void CutWritesAndMakeTheProgramWrite(TXConnectionRelay& Relay, TXScreen& Screen, POINT Point) {
  Relay.CutProgramWrites();
  Screen.SendMove(Point.x, Point.y);
  Screen.SendClick(Point.x, Point.y);
}
