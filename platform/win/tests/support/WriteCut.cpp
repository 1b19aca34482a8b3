// A program's connection broken while it writes (see WriteCut.h).
#include "platform/win/tests/support/WriteCut.h"

void CutWritesAndMakeTheProgramWrite(TXConnectionRelay& Relay, TXScreen& Screen,
                                     const RECT& Window) {
  Relay.CutProgramWrites();
  const uintptr_t other = Screen.OpenOtherProgram("A window over the program's", Window);
  Screen.CloseOtherProgram(other);
}
