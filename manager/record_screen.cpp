/*
 * Answers the record screen command with a notice box alone.
 */
#include "manager/record_screen.h"

#include "manager/message_boxes.h"

void RecordScreen() { NoticeBox("The record screen is not available yet."); }
