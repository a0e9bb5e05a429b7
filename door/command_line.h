#pragma once

// The door's answers to a person at a shell: -h, --help, /? print the usage
// and -V, --version the version on standard output, and the program ends
// with 0; any other "--" option prints the usage on standard error and ends
// with 64. Nothing else runs first: no file, no terminal, no drop file is
// touched. The DOS-style switches (/N /D /F /I /S /H) are left to the door.
void AnswerShellOptions(int argc, char** argv);
