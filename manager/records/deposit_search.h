#pragma once

// Finding deposits from the record screen. Find and Search share one
// search text for the whole run.

// By user name or maiden name: the first deposit whose key begins with the
// typed text; the chosen order controls afterwards.
void FindDeposit();
// Which index orders the record screen.
void ChooseIndex();
// A text within any one field of any deposit, record by record, asking at
// each match whether to stop.
void SearchDeposits();
// Asked by Search between records: true when the sysop pressed Escape
// (another key waiting is read and passed over).
bool SearchEscapePressed();
