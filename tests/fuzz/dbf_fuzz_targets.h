#pragma once
#include <cstddef>
#include <cstdint>

// A damaged or hostile table file, and a damaged index file beside a sound
// table: opened, walked, searched, written, packed and closed.
void FuzzDbfTable(const uint8_t* data, size_t size);
void FuzzIndexFile(const uint8_t* data, size_t size);
