/*
 * Builds PNG renders of the skin's dialogs, meant for a person to judge, and writes them to a
 * folder. `screen` is the core: it draws a dialog's background, then button faces cut from state
 * pictures, then captions or small pictures. Last, it whitens every pixel the mask marks as
 * outside. `addArrows` draws on a finished render, after the whitening. `writeSkinRenders` first
 * writes plain backgrounds and state pictures for every dialog. It then stages fixed scenes of the
 * main window, the key editor, the profile and update dialogs, plus a sheet of lighting bitmaps.
 * The `ok` flag is ANDed over every save, so one failure does not stop the rest.
 */
#include "skinrenders.h"

#include "gui/skinfiles.h"

#include <QPainter>

namespace tesmarin::test::skin {

namespace {

// What the program draws over the skin, for the review renders: a text in a
// control's place, or a picture from the skin folder.
struct Overlay
{
    QString key;
    QString text; // a caption, or a picture file name when it ends in .bmp or .jpg
    // The light caption colour used for normal buttons; entries that give only a key and a text
    // get it.
    QColor colour = QColor(0xe4, 0xe4, 0xe4);
    // Centred by default. `screen` adds `Qt::TextSingleLine` to whatever is set here, so a caption
    // never wraps.
    int flags = Qt::AlignCenter;
};

// Caption colours of the program's image buttons by look.
const QColor kHoverCaption(0x45, 0x22, 0x62);
const QColor kDisabledCaption(0x53, 0x60, 0x44);
// Used for static labels and combo-box texts rather than button captions.
const QColor kLabel(0x9a, 0xa3, 0xad);

// The window as the program would show it: the background, the given buttons
// with the faces cut from the given pictures, what the program draws itself,
// and the shape's outside white.
QImage screen(const Ini& ini, const std::vector<std::pair<QString, QString>>& buttonFaces,
              const std::vector<Overlay>& overlays = {})
{
    // Requires `Main` in the `SCREEN` section, since the value is dereferenced unchecked.
    // Conversion to RGB32 gives a fixed pixel format for painting and for the `setPixel` calls at
    // the end.
    QImage shown = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Main")))
                       .convertToFormat(QImage::Format_RGB32);
    QPainter p(&shown);
    // Faces are drawn in list order, so a key listed twice shows its last face. For example,
    // FUNC_MACRO_UP gets `macro_normal.jpg` and then `macro_over.jpg`, and the over face wins.
    for (const auto& [key, picture] : buttonFaces) {
        const QRect place = rectOf(ini, key);
        p.drawImage(place.topLeft(), faceOf(load(picture), place));
    }
    // Set only after the faces are drawn, because only the overlay text needs it.
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Overlay& o : overlays) {
        const QRect place = rectOf(ini, o.key);
        // The suffix test is case sensitive, so `Photo.BMP` would be drawn as the caption
        // "Photo.BMP" rather than loaded as a picture.
        if (o.text.endsWith(QLatin1String(".bmp")) || o.text.endsWith(QLatin1String(".jpg"))) {
            // Pictures are drawn at their own size from the control's top-left corner, not scaled
            // to the control's rectangle.
            p.drawImage(place.topLeft(), load(o.text));
            continue;
        }
        // If DejaVu Sans is not installed, Qt substitutes another family, so text in the renders
        // can differ between machines.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(o.colour);
        // Text is inset 8 pixels on each side. A control 100 pixels wide leaves 84 pixels, from
        // x+8 to x+92, for the caption.
        p.drawText(place.adjusted(8, 0, -8, 0), o.flags | Qt::TextSingleLine, o.text);
    }
    // Painting is ended before pixels are written directly, so the whitening is not mixed with an
    // active painter on the same image.
    p.end();
    // The mask is read at every pixel of the background, so it must be at least as large as the
    // background image.
    const QImage shape = load(*ini.value(QStringLiteral("SCREEN"), QStringLiteral("Mask")));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (isOutside(shape.pixel(x, y)))
                shown.setPixel(x, y, qRgb(255, 255, 255));
    return shown;
}

// The arrow pictures: placed by LEFT_ARROW and RIGHT_ARROW, faces from Arrow.jpg.
void addArrows(const Ini& ini, QImage& shown, int flip)
{
    // Called after `screen`, so the arrows are not whitened by the mask.
    const QImage arrow = load(QStringLiteral("Arrow.jpg"));
    QPainter p(&shown);
    for (const QString& side : {QStringLiteral("LEFT"), QStringLiteral("RIGHT")}) {
        const QRect place = rectOf(ini, side + QStringLiteral("_ARROW"));
        // `flip` picks the UP_ARROW_ entries instead of the DOWN_ARROW_ ones. Example: side RIGHT
        // with flip 1 gives UP_ARROW_RIGHT1.
        const QString second =
            (flip ? QStringLiteral("UP_ARROW_") : QStringLiteral("DOWN_ARROW_")) + side + QStringLiteral("1");
        const QRect origin = rectOf(ini, second, QStringLiteral("BUTTONINFO2"));
        // Cuts a piece of the arrow picture the size of the place. It starts one pixel up and left
        // of the origin: origin (10,20) with a place of 30×15 copies the rectangle (9,19,30,15).
        p.drawImage(place.topLeft(), arrow.copy(QRect(origin.topLeft() - QPoint(1, 1), place.size())));
    }
}

} // namespace

bool writeSkinRenders(const QDir& out)
{
    // Each save is ANDed in, so every render is still attempted after a failure. The result says
    // only whether all of them succeeded.
    bool ok = true;
    for (const DialogSkin& d : dialogs()) {
        const Ini ini(kSkinDir.filePath(d.ini));
        // Takes the text before the first dot: "Main.ini" gives "Main", and "a.b.ini" gives "a".
        const QString stem = d.ini.section(QLatin1Char('.'), 0, 0);
        // With no faces and no overlays this is the bare background, though the mask still whitens
        // the outside.
        ok &= screen(ini, {}).save(out.filePath(stem + QStringLiteral("_background.png")));
        for (const QString& picture : d.statePictures)
            ok &= load(picture).save(
                out.filePath(picture.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".png")));
    }

    // The main window with some keys marked (assigned), profile 1 and the
    // first report rate selected, Apply disabled, bank B and Caps Lock lit, A
    // being edited, S pressed, the macro button and Close under the mouse, and
    // the lighting panel open in a mode with speed and direction.
    const Ini main(kSkinDir.filePath(QStringLiteral("Main.ini")));
    std::vector<std::pair<QString, QString>> faces;
    for (unsigned id : {0x011u, 0x01Fu, 0x020u, 0x012u, 0x039u, 0x03Bu, 0x148u, 0x04Fu})
        faces.emplace_back(gridKey(id), QStringLiteral("main_disable.jpg"));
    for (const char* key :
         {"FUNC_G1", "FUNC_G2", "FUNC_G5", "FUNC_PROFILE1", "FUNC_REPORT1", "CONTROL2_APPLY"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("main_disable.jpg"));
    faces.emplace_back(QStringLiteral("LOCK_AB"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(QStringLiteral("LOCK_CAPS"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(gridKey(0x01E), QStringLiteral("main_over.jpg")); // A: being edited
    faces.emplace_back(gridKey(0x02C), QStringLiteral("main_down.jpg")); // Z: pressed
    faces.emplace_back(QStringLiteral("FUNC_MACRO"), QStringLiteral("main_over.jpg"));
    faces.emplace_back(QStringLiteral("CONTROL_CLOSE"), QStringLiteral("main_over.jpg"));
    const std::vector<Overlay> mainTexts = {
        {QStringLiteral("FUNC_PROFILES"), QStringLiteral("$Profile0"), QColor(0xe4, 0xe4, 0xe4),
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("FUNC_PROFILE1"), QStringLiteral("Profile 1")},
        {QStringLiteral("FUNC_PROFILE2"), QStringLiteral("Profile 2")},
        {QStringLiteral("FUNC_PROFILE3"), QStringLiteral("Profile 3")},
        {QStringLiteral("FUNC_MACRO"), QStringLiteral("Macro editor..."), kHoverCaption},
        {QStringLiteral("FUNC_DEFAULT"), QStringLiteral("Default")},
        {QStringLiteral("CONTROL2_APPLY"), QStringLiteral("Apply"), kDisabledCaption},
        {QStringLiteral("CONTROL_OK"), QStringLiteral("OK")},
        {QStringLiteral("CONTROL_CANCEL"), QStringLiteral("Cancel")},
        {QStringLiteral("CONTROL_UsbStatic"), QStringLiteral("Report rate"), kLabel,
         Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_DengStatic"), QStringLiteral("Lighting"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_LightStatic"), QStringLiteral("Brightness"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_SpeedStatic"), QStringLiteral("Speed"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_BLFXStatic"), QStringLiteral("Direction"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_DengStaPic"), QStringLiteral("dengdown.bmp")},
        {QStringLiteral("CONTROL_LightSlider"), QStringLiteral("3.bmp")},
        {QStringLiteral("CONTROL_SpeedSlider"), QStringLiteral("1.bmp")},
        {QStringLiteral("CONTROL_BLFXLStaPic"), QStringLiteral("leftdown.bmp")},
        {QStringLiteral("CONTROL_BLFXRStaPic"), QStringLiteral("rightup.bmp")},
        {QStringLiteral("CONTROL_JDTStatic"), QStringLiteral("jdt3.bmp")},
        {QStringLiteral("CONTROL_XGcombox"), QStringLiteral("Wave"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
    };
    // Every face is drawn before any overlay, so captions such as Apply's land on top of their
    // button faces.
    QImage shown = screen(main, faces, mainTexts);
    addArrows(main, shown, 0);
    ok &= shown.save(out.filePath(QStringLiteral("Main_screen.png")));
    // Close-ups at three times the size, to judge the legends and the edges.
    ok &= shown.copy(QRect(40, 196, 420, 160))
              .scaled(QSize(420, 160) * 3)
              .save(out.filePath(QStringLiteral("Main_detail_left.png")));
    ok &= shown.copy(QRect(790, 190, 360, 320))
              .scaled(QSize(360, 320) * 3)
              .save(out.filePath(QStringLiteral("Main_detail_right.png")));

    // The same in the user mode (254), where the tools take speed's and direction's places.
    const std::vector<Overlay> userMode = {
        {QStringLiteral("CONTROL_DengStaPic"), QStringLiteral("dengdown.bmp")},
        {QStringLiteral("CONTROL_LightSlider"), QStringLiteral("4.bmp")},
        {QStringLiteral("CONTROL_XGcombox"), QStringLiteral("User defined"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_umCombo"), QStringLiteral("User mode 1"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_USERgjStatic"), QStringLiteral("Tool"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_USERgjStaPic1"), QStringLiteral("user1down.bmp")},
        {QStringLiteral("CONTROL_USERgjStaPic2"), QStringLiteral("user2up.bmp")},
        {QStringLiteral("CONTROL_HXsjsStatic"), QStringLiteral("All dark"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_HXsjsStaPic"), QStringLiteral("sjsup.bmp")},
        {QStringLiteral("CONTROL_LEDsjsStatic"), QStringLiteral("All lit"), kLabel,
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_LEDsjsStaPic"), QStringLiteral("sjsdown.bmp")},
    };
    // Reuses `shown` for a new scene in which only Profile 2 is marked. Passing 1 to `addArrows`
    // selects the UP arrow faces.
    shown = screen(main, {{QStringLiteral("FUNC_PROFILE2"), QStringLiteral("main_disable.jpg")}}, userMode);
    addArrows(main, shown, 1);
    ok &= shown.save(out.filePath(QStringLiteral("Main_usermode.png")));

    // The key editor on its macro page, the macro tab marked with the over picture.
    const Ini composite(kSkinDir.filePath(QStringLiteral("Composite.ini")));
    // Replaces the main window's face list entirely; nothing from the earlier scenes carries over.
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("macro_disable.jpg")},
             {QStringLiteral("CONTROL_MACRO"), QStringLiteral("key_over.jpg")}};
    for (const char* key : {"FUNC_MACRO_ADD", "FUNC_MACRO_DELETE", "FUNC_MACRO_RECORD", "FUNC_MACRO_DELETE2",
                            "FUNC_MACRO_CLEAR", "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP", "FUNC_MACRO_DOWN",
                            "FUNC_MACRO_DOWN_BOTTOM"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("macro_normal.jpg"));
    faces.emplace_back(QStringLiteral("FUNC_MACRO_UP"), QStringLiteral("macro_over.jpg"));
    faces.emplace_back(QStringLiteral("FUNC_MACRO_CLEAR"), QStringLiteral("macro_down.jpg"));
    std::vector<Overlay> editorTexts = {
        {QStringLiteral("KEY_SETTING"), QStringLiteral("Key settings: G1"), QColor(0xe4, 0xe4, 0xe4),
         Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("CONTROL_KEY"), QStringLiteral("Single key")},
        {QStringLiteral("CONTROL_MACRO"), QStringLiteral("Macro"), kHoverCaption},
        {QStringLiteral("CONTROL_MEDIA"), QStringLiteral("Multimedia")},
        {QStringLiteral("CONTROL_FUNCTION"), QStringLiteral("Function key")},
        {QStringLiteral("CONTROL_OK"), QStringLiteral("OK")},
        {QStringLiteral("CONTROL_CANCEL"), QStringLiteral("Cancel")},
    };
    // A copy taken before `editorTexts` is changed for the media scene, so those later edits do
    // not reach the macro render.
    std::vector<Overlay> macroTexts = editorTexts;
    for (const auto& [key, text] :
         std::vector<std::pair<const char*, const char*>>{{"FUNC_MACRO_RECORD", "Record..."},
                                                          {"FUNC_MACRO_DELETE2", "Delete"},
                                                          {"FUNC_MACRO_UP_TOP", "Top"},
                                                          {"FUNC_MACRO_DOWN", "Down"},
                                                          {"FUNC_MACRO_DOWN_BOTTOM", "Bottom"}})
        macroTexts.push_back({QString::fromLatin1(key), QString::fromLatin1(text)});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_UP"), QStringLiteral("Up"), kHoverCaption});
    // The pressed Clear button gets its own caption colour instead of the default.
    macroTexts.push_back(
        {QStringLiteral("FUNC_MACRO_CLEAR"), QStringLiteral("Clear"), QColor(0x83, 0x2a, 0x26)});
    macroTexts.push_back({QStringLiteral("MARCO_NAME_SETTING"), QStringLiteral("Macro name"), kLabel,
                          Qt::AlignLeft | Qt::AlignVCenter});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_CYCLES_PROMPT"), QStringLiteral("Repeat"), kLabel,
                          Qt::AlignRight | Qt::AlignVCenter});
    macroTexts.push_back({QStringLiteral("FUNC_MACRO_RECORD_DELAY2"), QStringLiteral("Record the delays"),
                          kLabel, Qt::AlignLeft | Qt::AlignVCenter});
    ok &= screen(composite, faces, macroTexts).save(out.filePath(QStringLiteral("Composite_macro.png")));
    // ... and in macro-only mode (G9 or the macro button).
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("macro_disable.jpg")}};
    for (const char* key :
         {"CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION", "CONTROL_CLEAR", "CONTROL_TITLE"})
        faces.emplace_back(QString::fromLatin1(key), QStringLiteral("macro2_disable.jpg"));
    // No overlays here, so only faces and the mask are drawn.
    ok &= screen(composite, faces).save(out.filePath(QStringLiteral("Composite_macroonly.png")));
    faces = {{QStringLiteral("CONTROL_MASK"), QStringLiteral("media_normal.jpg")},
             {QStringLiteral("CONTROL_MEDIA"), QStringLiteral("key_over.jpg")}};
    // Indices follow the initializer order of `editorTexts`: 3 is CONTROL_MEDIA and 2 is
    // CONTROL_MACRO. Reordering that list would recolour the wrong captions.
    editorTexts[3].colour = kHoverCaption;
    editorTexts[2].colour = QColor(0xe4, 0xe4, 0xe4);
    editorTexts.push_back({QStringLiteral("MEDIA_SETTING_TISHI"),
                           QStringLiteral("Choose a multimedia command"), kLabel,
                           Qt::AlignLeft | Qt::AlignVCenter});
    ok &= screen(composite, faces, editorTexts).save(out.filePath(QStringLiteral("Composite_media.png")));

    const Ini profile(kSkinDir.filePath(QStringLiteral("Profile.ini")));
    // The profile and update scenes are single renders with one or two faces each.
    ok &= screen(profile, {{QStringLiteral("CONTROL2_APPLY"), QStringLiteral("Profile_down.jpg")},
                           {QStringLiteral("FUNC_LOAD"), QStringLiteral("Profile_over.jpg")}})
              .save(out.filePath(QStringLiteral("Profile_screen.png")));
    const Ini update(kSkinDir.filePath(QStringLiteral("UpdateDlg.ini")));
    // The path does not end in .bmp or .jpg, so `screen` draws it as caption text.
    ok &= screen(update, {{QStringLiteral("CONTROL_UPButton"), QStringLiteral("update_over.jpg")}},
                 {{QStringLiteral("CONTROL_UPStatic"), QStringLiteral("/home/user/Package/update.exe"),
                   kLabel, Qt::AlignLeft | Qt::AlignVCenter}})
              .save(out.filePath(QStringLiteral("UpdateDlg_screen.png")));

    // The lighting bitmaps side by side, enlarged.
    const QStringList bitmaps = namedPictures().filter(QStringLiteral(".bmp"));
    // The sheet has eight cells of 160×40 per row, and (n+7)/8 rounds the row count up. For
    // example, 17 bitmaps give 3 rows, a sheet of 1280×120.
    QImage sheet(8 * 160, ((bitmaps.size() + 7) / 8) * 40, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    for (int i = 0; i < bitmaps.size(); ++i)
        p.drawImage(QPoint((i % 8) * 160 + 4, (i / 8) * 40 + 4), load(bitmaps[i]));
    p.end();
    // Doubling a 1280×120 sheet gives 2560×240. The default transformation mode is fast, so pixels
    // are replicated rather than smoothed.
    ok &= sheet.scaled(sheet.size() * 2).save(out.filePath(QStringLiteral("lighting_bitmaps.png")));
    // Scales to a fixed 456×240 whatever Arrow.jpg's own size is, ignoring its aspect ratio.
    ok &= load(QStringLiteral("Arrow.jpg"))
              .scaled(QSize(76, 40) * 6)
              .save(out.filePath(QStringLiteral("Arrow.png")));
    // False if any of the saves above failed.
    return ok;
}

} // namespace tesmarin::test::skin
