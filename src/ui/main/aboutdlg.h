#pragma once

// The About window: the program's icon, two lines of text, the main link and
// an OK button. Modeless; at most one exists at a time (the main window keeps
// it), and it is destroyed when closed.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace tesmarin::ui {

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    // Text lookup in a given language index.
    using Texts = std::function<QString(const char* key, int languageIndex)>;

    // link: the main link address (the skin's SCREEN "Link"), opened as a web address only.
    CAboutDlg(Texts texts, const QString& link, std::function<void()> openHelp, QWidget* parent = nullptr);

    // Sets every text again in language `languageIndex`.
    void languageMessage(int languageIndex);

    QString introText() const;
    QString copyrightText() const;
    QString versionText() const;
    QString okText() const;
    QString link() const { return m_link; }

    // OK, Cancel, Escape and closing the window destroy it.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text(const char* key, int languageIndex) const;

    Texts m_texts;
    QString m_link;
    std::function<void()> m_openHelp;
    QLabel* m_intro = nullptr; // 1206
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr; // 1205
    QLabel* m_hyperlink = nullptr; // 1124
    QPushButton* m_ok = nullptr;   // 1
};

} // namespace tesmarin::ui
