#pragma once

// The main bar of the manager and its two pop-up menus. MainMenu runs until
// the program ends.
void MainMenu();
void UtilitiesMenu();
void ConfigMenu();
// Quit: refused while no access password is set; otherwise closes the
// table and ends the program.
void LeaveManager();
