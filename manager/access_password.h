#pragma once

// The access password that guards the manager. Only its check value is
// kept, in GTV.CFG.

// Reads GTV.CFG (creating it when missing) into the manager's state; a file
// failure ends the program with its DOS error number.
void ReadConfig();
// Writes the state's record over the first record of GTV.CFG.
void WriteConfig();

// The start-up prompt: up to three tries, Escape gives up. True when the
// typed password (letter case and trailing blanks aside) matches.
bool AskAccessPassword();

// The form that sets a new access password (at least five characters).
void SetAccessPassword();
