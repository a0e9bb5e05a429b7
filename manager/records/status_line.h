#pragma once
#include <string>

// The record screen's row 1 and the word every record command shares.

// Row 1: record number, count, the table's file and last update, and
// "DELETED" for a flagged record. The table's path (UTF-8, shown in code
// page 437) is shortened to the room the rest leaves.
void StatusLine();
// `path` in at most `width` characters: whole when it fits, else "..." and
// its last directories and file name, else the file name (its end when even
// that is too long).
std::string ShortenedPath(const std::string& path, int width);
// Row 1 blank in the status line's colours.
void ClearStatusLine();

// The message every command that needs a record gives an empty table.
void TellDatabaseEmpty();
