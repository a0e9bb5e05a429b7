#pragma once

// The manager from start to the main menu: the screen, the opening form,
// GTV.CFG and the access password, the "-S" option, the deposit table.
int RunManager(int argc, char** argv);
