#include "ui/main/aboutdlg.h"

#include "platform/shellopen.h"
#include "ui/common/uitexts.h"
#include "widgets/trayicon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesmarin::ui {

CAboutDlg::CAboutDlg(Texts texts, const QString& link, std::function<void()> openHelp, QWidget* parent)
    : QDialog(parent), m_texts(std::move(texts)), m_link(link), m_openHelp(std::move(openHelp))
{
    setWindowIcon(widgets::trayIconPicture(widgets::kIconNoKeyboard));

    auto* icon = new QLabel(this);
    icon->setPixmap(widgets::trayIconPicture(widgets::kIconNoKeyboard).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    m_intro = new QLabel(this);
    m_intro->setObjectName(QStringLiteral("1206"));
    m_intro->setWordWrap(true);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("1205"));
    m_copyright->setWordWrap(true);
    m_hyperlink = new QLabel(this);
    m_hyperlink->setObjectName(QStringLiteral("1124"));
    // The escaped address serves as both the link target and its visible text.
    m_hyperlink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(m_link.toHtmlEscaped()));
    m_hyperlink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The stored m_link is opened, not the href the label reports, so activation always opens the
    // address given to the constructor.
    connect(m_hyperlink, &QLabel::linkActivated, this, [this] { platform::openWebAddress(m_link); });
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    // OK goes through reject, so it closes and destroys the window in the same way Escape and the
    // title-bar close do.
    connect(m_ok, &QPushButton::clicked, this, &CAboutDlg::reject);

    auto* text = new QVBoxLayout;
    text->addWidget(m_intro);
    text->addWidget(m_version);
    text->addWidget(m_copyright);
    text->addWidget(m_hyperlink);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void CAboutDlg::languageMessage(int languageIndex)
{
    setWindowTitle(text("LANG_ABOUT_TITLE", languageIndex));
    m_intro->setText(text("GUANYU_JIESHAO", languageIndex));
    // fillText puts the build's TESMARIN_VERSION into the looked-up version text.
    m_version->setText(
        fillText(text("EXTRA_ABOUT_VERSION", languageIndex), QStringLiteral(TESMARIN_VERSION)));
    m_copyright->setText(text("GUANYU_BANQUAN", languageIndex));
    m_ok->setText(text("LANG_ABOUT_OK", languageIndex));
    // The window takes the size its texts need in this language, also when
    // it is already shown: a longer text is never cut off.
    layout()->activate();
    adjustSize();
}

QString CAboutDlg::text(const char* key, int languageIndex) const
{
    return m_texts(key, languageIndex);
}

void CAboutDlg::reject()
{
    QDialog::reject();
    // deleteLater defers destruction until control returns to the event loop, so the caller of
    // reject is not left running inside a deleted object.
    deleteLater();
}

QString CAboutDlg::introText() const
{
    return m_intro->text();
}

QString CAboutDlg::versionText() const
{
    return m_version->text();
}

QString CAboutDlg::copyrightText() const
{
    return m_copyright->text();
}

QString CAboutDlg::okText() const
{
    return m_ok->text();
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 is consumed here even when no help function was given; in that case it does nothing.
    if (event->key() == Qt::Key_F1) {
        if (m_openHelp)
            m_openHelp();
        return;
    }
    // Escape closes (and so destroys) the window, as OK and Cancel do.
    QDialog::keyPressEvent(event);
}

} // namespace tesmarin::ui
