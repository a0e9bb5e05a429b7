#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "manager/common/table_record.h"

// The index keys of a deposit: the upper-cased field, blank-padded to its
// full width, followed by the record number right-aligned in five places.
// The record number makes every key unique, so equal names follow each other
// in record-number order.
constexpr size_t kNameKeyLength = 40;
constexpr size_t kMaidenKeyLength = 20;

// pname.ind: NAME (35) + record number.
std::string NameKey(const TableRecord& record, long record_number);
// pmaid.ind: MAIDEN (15) + record number.
std::string MaidenKey(const TableRecord& record, long record_number);

// The same keys written into `key` (as long as the index's key) from a
// record as GTV.DBF stores it, for an import that makes many at once.
void WriteNameKey(const uint8_t* stored, long record_number, std::span<char> key);
void WriteMaidenKey(const uint8_t* stored, long record_number, std::span<char> key);
