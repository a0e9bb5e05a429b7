// gtvd: the password bank door, started by the BBS for one caller.
#include "platform/doorkit/exit_chain.h"

int main() { doorkit::EndProgram(0); }
