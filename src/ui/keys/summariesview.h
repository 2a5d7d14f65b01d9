#pragma once

// The key grid shows the summaries of its buttons: marked when the record
// assigns something in the active profile, the summary as the tooltip.
// UI thread; the records come from keys::readRecords on the keyboard worker.

#include "keys/keyrecords.h"
#include "model/keycatalog.h"

namespace tesmarin::ui {

class KeyGrid;

// Rebuilds the marks and summaries of the buttons in the records' scope; the
// G keys show the grid's bank. Nothing when no profile is known.
void showSummaries(KeyGrid& grid, const keys::KeyRecords& records, const model::TextLookup& text);

} // namespace tesmarin::ui
