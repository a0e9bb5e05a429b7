#pragma once
#include <string>

namespace dbf {

// One field of an open table as its descriptor gives it.
struct Field {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  int offset = 0;  // inside the record, the deletion flag being byte 0
};

}  // namespace dbf
