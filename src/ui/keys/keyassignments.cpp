/*
 * Connects the window's key grid to the key editor. A grid click opens the editor on the clicked
 * button's record. Record reads run as queued jobs, and their results become marks and summaries
 * on the grid. The editor is made at first use, and this object is its host, handing on what the
 * setup holds.
 */
#include "ui/keys/keyassignments.h"

#include "platform/shellopen.h"
#include "presentation/languagetexts.h"
#include "storage/syncview.h"
#include "ui/common/controlids.h"
#include "ui/common/jobqueue.h"
#include "ui/keys/keyassignmenteditor.h"
#include "ui/keys/keygrid.h"
#include "ui/keys/summariesview.h"

#include <memory>

namespace tesmarin::ui {

KeyAssignments::KeyAssignments(KeyAssignmentsSetup setup) : QObject(setup.window), m_setup(std::move(setup))
{
    connect(m_setup.grid, &KeyGrid::keyClicked, this, &KeyAssignments::editKey);
}

KeyAssignments::~KeyAssignments() = default;

KeyEditor& KeyAssignments::editor()
{
    // The editor is made only once and later calls return the same one; a factory in the setup,
    // when set, takes the place of the default dialog.
    if (!m_editor)
        m_editor = m_setup.editor ? m_setup.editor(*this) : std::make_unique<Tesmarin_DlgComposite>(*this);
    return *m_editor;
}

void KeyAssignments::editKey(int controlId)
{
    KeyGrid& grid = *m_setup.grid;
    const std::optional<int> record = grid.recordOf(controlId);
    if (!record)
        return; // D1-D6 and Fn carry no assignment
    grid.showEdited(controlId);
    // Layer 0 is always passed; G9 gets the macro page alone and every other button with a record
    // gets all pages.
    editor().open(0, *record, controlId,
                  controlId == control::kG9 ? EditorPages::MacroOnly : EditorPages::All);
    // The editor gives the button its looks back when it closes; one that is
    // already closed again has done so, or never opened.
    if (!editor().isOpen())
        grid.showPlain(controlId);
}

void KeyAssignments::showKeyMarks()
{
    readAndShow(keys::MarkScope::AllKeys, {});
}

void KeyAssignments::showBank(int bank, std::function<void()> handled)
{
    m_setup.grid->setBank(bank);
    readAndShow(keys::MarkScope::GKeys, std::move(handled));
}

void KeyAssignments::readAndShow(keys::MarkScope scope, std::function<void()> handled)
{
    // Shared so that the read step and the show step see one result; `this` and the keyboard
    // reference rely on the setup outliving this object.
    auto records = std::make_shared<keys::KeyRecords>();
    storage::KeyboardSide& keyboard = *m_setup.keyboard;
    m_setup.jobs->run({[&keyboard, records, scope] { *records = keys::readRecords(keyboard, scope); },
                       [this, records] { showSummaries(*records); }, std::move(handled)});
}

void KeyAssignments::setLanguage(int languageIndex)
{
    // A closed or never-made editor ignores the language; the editor is not created here.
    if (isEditorOpen())
        m_editor->languageMessage(languageIndex);
}

void KeyAssignments::closeEditor()
{
    // Closing does not make the editor just to close it.
    if (m_editor)
        m_editor->close();
}

void KeyAssignments::openHelpPage()
{
    platform::openHelpPage(m_setup.paths, m_setup.texts->currentLangId());
}

void KeyAssignments::setChanged(bool changed)
{
    m_setup.view->setChanged(changed);
}

void KeyAssignments::showSummaries(const keys::KeyRecords& records)
{
    presentation::LanguageTexts& texts = *m_setup.texts;
    // The texts reference is captured by the lookup, so it must stay valid while the summaries are
    // shown.
    ui::showSummaries(*m_setup.grid, records, [&texts](std::string_view key) { return texts.text(key); });
}

} // namespace tesmarin::ui
