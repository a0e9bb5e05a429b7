#include "door/termination.h"

void Trapexit(int) {}
void InstallFaultHandlers() {}
