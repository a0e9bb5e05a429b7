// gtv: the sysop's password bank manager.
#include "manager/command_line.h"

int main(int argc, char** argv) { return RunManagerCommandLine(argc, argv); }
