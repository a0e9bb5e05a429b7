#include "door/sysop_note.h"

void TakeSysopNote() {}
