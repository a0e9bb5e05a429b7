#include "door/usage_log.h"

void WriteUsageLog(int, const std::string&) {}
