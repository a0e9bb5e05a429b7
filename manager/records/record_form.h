#pragma once

// The DataWin form over the current deposit: shown, edited (written back
// and re-indexed only when a byte changed) or filled in as a new deposit
// (added only when something was typed).
enum class FormMode { kShow, kEdit, kAdd };
void RecordForm(FormMode mode);
