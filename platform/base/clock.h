#pragma once
#include <string>

// The local clock, and the date and time texts of the programs' files.
struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Now, from the local clock. Tests fix the clock with the environment
// variable GTV_CLOCK="YYYY-MM-DD HH:MM:SS" or with SetClockForTesting.
LocalTime Now();
void SetClockForTesting(const LocalTime* fixed);  // nullptr returns to the real clock

std::string DateMmDdYy(const LocalTime& t);    // 06-15-94
std::string TimeHhMmSs(const LocalTime& t);    // 14:03:22
std::string TimeHhMmSsHh(const LocalTime& t);  // 14:03:22.07
