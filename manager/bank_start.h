#pragma once

// What every run of the manager starts with, the menus' and a scripted
// command's alike: the program directory taken as the bank's, the
// single-manager lock (another manager on it ends this one with 214,
// through the error handler) and the bank's secret files made private.
void ClaimBankDirectory();
