#pragma once
#include <cstddef>
#include <cstdint>

// The table's record hook: GTV.DBF holds every record scrambled so that it
// does not read as plain text. The first byte after the deletion flag stays
// plain; every later byte is combined by exclusive-or with the table key.
// Applying it twice gives the record back.

// The table key. Its built-in value can be changed with the setting
// GTV_TABLE_KEY (a number 1-255); a table written with one key cannot be
// read with another.
uint8_t TableScrambleKey();

void ScrambleRecord(uint8_t* bytes, size_t count);
