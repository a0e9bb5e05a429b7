#pragma once
#include <cstdint>
#include <vector>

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
// The same prompt while the bank is sealed: the password opens VAULT.KEY
// (`key_file`, read and checked already). A VAULT.KEY refused for any
// other reason than the password ends the program, naming why.
bool AskVaultPassword(const std::vector<uint8_t>& key_file);

// The form that sets a new access password (at least five characters; at
// least twelve for the sealed vault, typed twice, whose VAULT.KEY alone is
// sealed anew).
void SetAccessPassword();
