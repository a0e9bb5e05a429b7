#pragma once

// The private note to the sysop, offered on the way out.
void TakeSysopNote();
