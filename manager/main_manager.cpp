// gtv: the sysop's password bank manager.
#include "manager/startup.h"

int main(int argc, char** argv) { return RunManager(argc, argv); }
