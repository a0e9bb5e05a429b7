#pragma once

// View: the deposits as a table, one row each, in the controlling order.
void BrowseDeposits();
