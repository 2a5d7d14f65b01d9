/*
 * Backs the dialogs' shared helpers. It looks texts up through the host's language texts and
 * converts paths between Qt and the core through UTF-16. It makes skinned picture buttons and the
 * light header title, and applies a skin while filling only the state pictures not yet loaded.
 * makeButtons comes before placeButtons, which finds each button by id in the hash makeButtons
 * returned, so both take the same button list.
 */
#include "ui/common/dialoghost.h"

#include "presentation/languagetexts.h"
#include "ui/common/captionstyles.h"
#include "ui/common/uitexts.h"
#include "widgets/picturecache.h"
#include "widgets/skinplacement.h"

#include <QDir>
#include <QLabel>

namespace tesmarin::ui {

namespace {

using presentation::fromUtf8;

} // namespace

QString DialogHost::text(const char* key) const
{
    // texts must be set before any text is asked for, since it is dereferenced without a check.
    return uiText(*texts, key);
}

QString DialogHost::text(const char* key, int languageIndex) const
{
    return uiText(*texts, key, languageIndex);
}

std::filesystem::path toPath(const QString& path)
{
    // UTF-16 on both sides, so no character passes through a narrow code page.
    return std::filesystem::path(path.toStdU16String());
}

QString nativePath(const std::filesystem::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

DialogButtons makeButtons(QWidget* dialog, std::span<const SkinnedButton> buttons,
                          const std::function<void(int)>& command)
{
    DialogButtons made;
    for (const SkinnedButton& b : buttons) {
        widgets::CImageButton* button = widgets::makeControlButton(dialog, b.id);
        made.insert(b.id, button);
        // The command is captured by copy, so the caller's function need not outlive the dialog;
        // each button reports its own id.
        QObject::connect(button, &QAbstractButton::clicked, dialog, [command, id = b.id] { command(id); });
    }
    return made;
}

void placeButtons(const presentation::CBaseDialog& dialog, std::span<const SkinnedButton> buttons,
                  const DialogButtons& made, const widgets::ButtonLooks& looks)
{
    // value() gives a null pointer for an id that makeButtons did not make.
    for (const SkinnedButton& b : buttons)
        widgets::placeWithFaces(made.value(b.id), dialog.skin(), b.key, looks);
}

QLabel* makeTitle(presentation::CBaseDialog* dialog)
{
    auto* title = new QLabel(dialog);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = title->font();
    font.setPointSizeF(12);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(lightTextColourName()));
    return title;
}

void placeTitle(const presentation::CBaseDialog& dialog, QLabel* title)
{
    widgets::placeControl(title, dialog.skin(), "DIALOG_TITLE");
}

bool applySkin(presentation::CBaseDialog& dialog,
               std::initializer_list<std::pair<const char*, QPixmap*>> statePictures, QString& failure)
{
    // A skin failure returns before any picture is loaded.
    if (dialog.initialiseSkin() != presentation::CBaseDialog::SkinStatus::Ok) {
        failure = dialog.skinFailureMessage();
        return false;
    }
    widgets::CPictureCache cache;
    for (const auto& [name, target] : statePictures) {
        // Only null pixmaps are loaded, so pictures filled by an earlier call are reused and a
        // second dialog loads nothing again.
        if (target->isNull())
            *target = cache.picture(dialog.picturePath(name));
        // Still null after loading means the file could not be read; the first such picture stops
        // the loop.
        if (target->isNull()) {
            failure = QStringLiteral("Cannot load the button picture %1 of the skin file %2.")
                          .arg(dialog.picturePath(name), presentation::toQString(dialog.iniPath()));
            return false;
        }
    }
    return true;
}

} // namespace tesmarin::ui
