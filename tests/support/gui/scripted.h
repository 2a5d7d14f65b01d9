/*
 * Test doubles for the prompter and the key editor. ScriptedPrompter logs every question and file
 * dialog as a Prompt. It answers from queues the test fills beforehand, giving false for ask or
 * Cancel for askToApply once a queue is empty. Both file dialogs return the same fileName.
 * RecordingEditor records each open and runs the optional onOpen hook.
 */
#pragma once

// Scripted stand-ins for what the user does with the GUI's windows: answers
// to questions and file dialogs, a key editor that records how it was
// opened; and waiting for the event loop to bring a condition about
// (waituntil.h).

#include "gui/waituntil.h"
#include "ui/common/prompter.h"
#include "ui/keys/keyeditor.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <functional>
#include <vector>

namespace tesmarin::ui::test {

// onUiThread tells whether the call came on the application's thread; withOwner tells whether a
// parent widget was passed.
struct Prompt
{
    QString text;
    bool onUiThread = false;
    bool withOwner = false;
};

class ScriptedPrompter final : public Prompter
{
public:
    void inform(QWidget* parent, const QString& text) override { note(parent, text); }
    bool ask(QWidget* parent, const QString& text) override
    {
        // The question is logged before it is answered, so it still shows in prompts when the
        // queue is empty.
        note(parent, text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    ApplyChoice askToApply(QWidget* parent, const ApplyQuestion& question) override
    {
        note(parent, question.text);
        // The whole question is kept, not only its text, for tests that check what was offered.
        applyQuestions.push_back(question);
        if (applyChoices.empty())
            return ApplyChoice::Cancel;
        const ApplyChoice choice = applyChoices.front();
        applyChoices.pop_front();
        return choice;
    }
    QString openFileName(QWidget* parent, const QString& filter, const QString& suffix,
                         const QString& start) override
    {
        note(parent, QStringLiteral("open"));
        fileDialogs.push_back({filter, suffix, start});
        return fileName;
    }
    QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix,
                         const QString& start) override
    {
        note(parent, QStringLiteral("save"));
        fileDialogs.push_back({filter, suffix, start});
        return fileName;
    }

    struct FileDialog
    {
        QString filter, suffix, start;
    };
    std::deque<bool> answers;
    std::deque<ApplyChoice> applyChoices; // none left: Cancel
    std::vector<ApplyQuestion> applyQuestions;
    QString fileName;
    std::vector<Prompt> prompts;
    std::vector<FileDialog> fileDialogs;

private:
    void note(QWidget* parent, const QString& text)
    {
        // An application object must exist, because this compares the calling thread with qApp's
        // thread.
        prompts.push_back({text, QThread::currentThread() == qApp->thread(), parent != nullptr});
    }
};

class RecordingEditor final : public KeyEditor
{
public:
    struct Opened
    {
        int layer, slot, controlId;
        EditorPages pages;
    };
    void open(int layer, int slot, int controlId, EditorPages pages) override
    {
        opened.push_back({layer, slot, controlId, pages});
        if (onOpen)
            onOpen();
    }
    // close only counts calls and clears nothing, so with stayOpen set, an editor that was ever
    // opened still reports open after close.
    bool isOpen() const override { return stayOpen && !opened.empty(); }
    void close() override { ++closed; }
    void languageMessage(int languageIndex) override { languages.push_back(languageIndex); }

    std::vector<Opened> opened;
    std::function<void()> onOpen;
    bool stayOpen = false;
    int closed = 0;
    std::vector<int> languages;
};

} // namespace tesmarin::ui::test
