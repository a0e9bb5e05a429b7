#pragma once

// The manager's command line: -h/--help and -V/--version answer on standard
// output before anything else runs (no file, no terminal touched) and end
// with 0; --import and --check run the scripted work (scripted_work.h);
// any other "--" option, both of those, or any other argument beside one
// of them, is a usage error: the usage on
// standard error, exit status 64. Then a wrong setting ends the program
// (78); anything else starts the full-screen manager, which reads -S itself.
int RunManagerCommandLine(int argc, char** argv);
