#pragma once

// The door's main program: start-up in its order, then the interview.
[[noreturn]] void RunDoor(int argc, char** argv);
