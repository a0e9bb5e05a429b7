#include "door/interview.h"

#include "door/visit.h"

void RunInterview() { LeaveBank(); }
void ConfirmAbort() {}
