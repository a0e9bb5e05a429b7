#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "manager/dbf/dbf.h"
#include "manager/dbf/internal/field.h"

// The caller's record variable and the stored record: what each field type
// occupies in memory and how it is converted either way.
namespace dbf {

size_t FieldVariableSize(const Field& field);
size_t RecordVariableSize(const std::vector<Field>& fields);  // deletion flag included

// Stored record (plain, deletion flag at 0) -> record variable.
void RecordToVariable(const std::vector<Field>& fields, const uint8_t* record, uint8_t* variable);
// Record variable -> stored record.
void VariableToRecord(const std::vector<Field>& fields, const uint8_t* variable, uint8_t* record);
// An empty record variable: flag 0, blank texts, blank date template, zeros.
void ClearVariable(const std::vector<Field>& fields, uint8_t* variable);

// The text of one field of a stored record as the record variable shows it
// (C the stored text, D the date text, others as stored).
std::string FieldText(const Field& field, const uint8_t* record);

// Turbo Pascal's 6-byte real, in which numbers with decimals are held.
double Real48ToDouble(const uint8_t* bytes);
void DoubleToReal48(double value, uint8_t* bytes);

}  // namespace dbf
