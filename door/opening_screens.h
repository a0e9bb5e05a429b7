#pragma once

// The built-in information screens shown at the start of the interview.
void ShowPlainScreen();
void ShowAnsiScreen();
void ShowRipScreen();
