// gtvd: the password bank door, started by the BBS for one caller.
#include "door/visit.h"

int main(int argc, char** argv) { RunDoor(argc, argv); }
