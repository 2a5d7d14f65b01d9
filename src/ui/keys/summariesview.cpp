/*
 * Asks keys::buttonSummaries for one summary per button, built from the records, the grid's bank
 * and the texts, and hands each to the grid as its mark and text.
 */
#include "ui/keys/summariesview.h"

#include "keys/keysummaries.h"
#include "presentation/basedialog.h"
#include "ui/keys/keygrid.h"

namespace tesmarin::ui {

void showSummaries(KeyGrid& grid, const keys::KeyRecords& records, const model::TextLookup& text)
{
    for (const keys::ButtonSummary& summary : keys::buttonSummaries(records, grid.bank(), text))
        grid.showSummary(summary.controlId, summary.marked, presentation::fromUtf8(summary.text));
}

} // namespace tesmarin::ui
