#include "door/opening_screens.h"

void ShowPlainScreen() {}
void ShowAnsiScreen() {}
void ShowRipScreen() {}
