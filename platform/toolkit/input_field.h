#pragma once
#include <string>
#include <string_view>

#include "platform/base/date_order.h"

// Input fields: SayGet places a field (with an optional prompt before it)
// bound to a variable; ReadGets edits all placed fields and clears the list.
namespace toolkit {

enum class FieldType {
  kText,    // any printable character
  kMasked,  // text shown as character 254 for each character held
  kDate,    // edited in place: digits over the template, separators fixed
  kNumber,  // digits (and a leading minus) only
};

// The field starts right after the prompt (at `col` for an empty prompt),
// `width` cells wide. The variable is code page 437 text; it is shown cut or
// padded to the width. `picture` "@!" turns letters to capitals as typed.
// A date variable holds its separators ("12/31/99", or "  /  /  " when
// empty); a blank date variable gets the blank template of the date order.
void SayGet(int col, int row, std::string_view prompt, std::string* variable, FieldType type,
            int width, std::string_view picture = "");

// The date order of date fields (month first unless set): the manager's
// start-up hands in the one it gives the table layer.
void SetDateOrder(DateOrder order);

// With this on (it is on at start), the first printable key typed in a
// field replaces its content instead of typing over it. Date fields are
// always edited in place.
void SetFirstKeyReplaces(bool on);

// Edits the fields in the order placed. In a field: characters type over,
// Left/Right/Home/End move, Backspace and Del delete, Ctrl-U restores the
// field as it was when ReadGets began. Enter, Tab and Down go to the next
// field (past the last they accept), Up and Shift-Tab to the previous one.
// A date field holding no valid date (DateOrder::Valid) beeps and keeps the
// cursor instead of being left by any of these keys.
// Ctrl-W and PgDn accept, Escape abandons. On acceptance each variable
// receives its field's text padded with blanks to the width (a number field:
// trimmed); on Escape the variables are left as they were. Returns true when
// accepted. The fields stay shown in the rest colour.
bool ReadGets();
// Forgets placed fields without editing.
void ClearGets();
// Shows the placed fields in the rest colour without editing them, and
// forgets them (for a form that only displays a record).
void ShowGets();

}  // namespace toolkit
