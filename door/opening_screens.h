#pragma once

// The built-in screens that explain the bank at the start of the interview:
// one for RIPscrip callers, one for ANSI callers, one in plain text. Each
// starts with the kit's ClearScreen and sends its lines with SendLine.
void ShowPlainScreen();
void ShowAnsiScreen();
void ShowRipScreen();
