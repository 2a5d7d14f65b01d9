// Tells the Tesmarin program which window is in front, so the keyboard's
// on-board profile can follow the application. The program loads this
// script into KWin (org.kde.kwin.Scripting) while it runs and unloads it
// when it ends. KWin 6 calls windows "windows", KWin 5 "clients".

const service = "org.tesmarin.Tesmarin1";
const path = "/org/tesmarin/Tesmarin1";
const manager = "org.tesmarin.Tesmarin1.Manager";

let followed = null;

// WindowFocus(app_id, wm_class, title): the Wayland app id (or desktop
// entry), WM_CLASS as "instance\nclass", the title; nothing in front is
// three empty strings.
function tell() {
    const window = followed;
    if (!window) {
        callDBus(service, path, manager, "WindowFocus", "", "", "");
        return;
    }
    const instance = window.resourceName || "";
    const windowClass = window.resourceClass || "";
    const wmClass = instance && windowClass ? instance + "\n" + windowClass : windowClass;
    callDBus(service, path, manager, "WindowFocus", window.desktopFileName || "", wmClass,
             window.caption || "");
}

function follow(window) {
    if (followed)
        followed.captionChanged.disconnect(tell);
    followed = window || null;
    if (followed)
        followed.captionChanged.connect(tell);
    tell();
}

if (workspace.windowActivated) {
    workspace.windowActivated.connect(follow);
    follow(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(follow);
    follow(workspace.activeClient);
}
