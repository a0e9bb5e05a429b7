#include "door/visit.h"

#include "platform/doorkit/exit_chain.h"

void RunDoor(int, char**) { doorkit::EndProgram(0); }
void LeaveBank() { doorkit::EndProgram(0); }
