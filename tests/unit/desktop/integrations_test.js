// The desktops' part in following the application in front, run by gjs
// outside the desktops: the KWin script (KWin 6 and 5) and the GNOME Shell
// extension's body with stand-ins for the window manager's objects, read
// back from the calls they make; the extension's following of the program's
// name on a private session bus (dbus-run-session); both forms of the
// extension checked for syntax.
//   gjs integrations_test.js KWIN_SCRIPT EXTENSION_BODY LEGACY_EXTENSION MODULE_EXTENSION
const {GLib} = imports.gi;

const [kwinFile, bodyFile, legacyFile, moduleFile] = ARGV;
const windowFocus = ['org.tesmarin.Tesmarin1', '/org/tesmarin/Tesmarin1', 'org.tesmarin.Tesmarin1.Manager',
    'WindowFocus'];
let failures = 0;

function read(path) {
    const [, bytes] = GLib.file_get_contents(path);
    return new TextDecoder().decode(bytes);
}

function check(what, actual, expected) {
    const got = JSON.stringify(actual), want = JSON.stringify(expected);
    if (got === want) {
        print(`ok: ${what}`);
    } else {
        printerr(`FAILED: ${what}\n  got  ${got}\n  want ${want}`);
        failures++;
    }
}

// A signal as KWin's scripts see one.
class Signal {
    constructor() {
        this.slots = [];
    }

    connect(slot) {
        this.slots.push(slot);
    }

    disconnect(slot) {
        this.slots = this.slots.filter(s => s !== slot);
    }

    emit(...args) {
        for (const slot of [...this.slots])
            slot(...args);
    }
}

function kwinWindow(resourceName, resourceClass, desktopFileName, caption) {
    return {resourceName, resourceClass, desktopFileName, caption, captionChanged: new Signal()};
}

// Runs the KWin script against this workspace; the WindowFocus arguments it sends.
function runKWinScript(workspace) {
    const sent = [];
    new Function('workspace', 'callDBus', read(kwinFile))(workspace, (...call) => {
        const method = call.slice(0, 4);
        check('the script calls WindowFocus on the program', method, windowFocus);
        sent.push(call.slice(4));
    });
    return sent;
}

function testKWin6() {
    const workspace = {windowActivated: new Signal(), activeWindow: null};
    const sent = runKWinScript(workspace);
    check('KWin 6: nothing in front when loaded', sent, [['', '', '']]);

    const editor = kwinWindow('kate', 'org.kde.kate', 'org.kde.kate', 'notes.txt');
    workspace.windowActivated.emit(editor);
    check('KWin 6: the window activated', sent.at(-1), ['org.kde.kate', 'kate\norg.kde.kate', 'notes.txt']);
    editor.caption = 'todo.txt';
    editor.captionChanged.emit();
    check('KWin 6: its caption changed', sent.at(-1), ['org.kde.kate', 'kate\norg.kde.kate', 'todo.txt']);

    const game = kwinWindow('', 'steam_app_70', '', 'Game');
    workspace.windowActivated.emit(game);
    check('KWin 6: a window with a class alone', sent.at(-1), ['', 'steam_app_70', 'Game']);
    const count = sent.length;
    editor.captionChanged.emit();
    check('KWin 6: a window no longer in front is not followed', sent.length, count);
    workspace.windowActivated.emit(null);
    check('KWin 6: nothing in front', sent.at(-1), ['', '', '']);
}

function testKWin5() {
    const editor = kwinWindow('kate', 'kate', 'org.kde.kate', 'notes.txt');
    const workspace = {clientActivated: new Signal(), activeClient: editor};
    const sent = runKWinScript(workspace);
    check('KWin 5: the window in front when loaded', sent, [['org.kde.kate', 'kate\nkate', 'notes.txt']]);
    const other = kwinWindow('konsole', 'konsole', 'org.kde.konsole', '~');
    workspace.clientActivated.emit(other);
    check('KWin 5: the client activated', sent.at(-1), ['org.kde.konsole', 'konsole\nkonsole', '~']);
}

// A GObject's signals as the extension uses them: connect gives an id.
class Emitter {
    constructor() {
        this.handlers = new Map();
        this.nextId = 1;
    }

    connect(signal, handler) {
        this.handlers.set(this.nextId, {signal, handler});
        return this.nextId++;
    }

    disconnect(id) {
        if (!this.handlers.delete(id))
            throw new Error(`no handler ${id}`);
    }

    notify(signal) {
        for (const {signal: s, handler} of [...this.handlers.values()]) {
            if (s === signal)
                handler();
        }
    }
}

class ShellWindow extends Emitter {
    constructor(clientType, wmClass, instance, gtkId, title) {
        super();
        Object.assign(this, {clientType, wmClass, instance, gtkId, title});
    }

    get_client_type() {
        return this.clientType;
    }

    get_wm_class() {
        return this.wmClass;
    }

    get_wm_class_instance() {
        return this.instance;
    }

    get_gtk_application_id() {
        return this.gtkId;
    }

    get_title() {
        return this.title;
    }
}

const [FocusReporter, watchProgram] = new Function(`${read(bodyFile)}\nreturn [FocusReporter, watchProgram];`)();

function testGnomeShell() {
    const display = new Emitter();
    display.focus_window = null;
    const sent = [];
    const reporter = new FocusReporter(display, (...call) => sent.push(call));
    check('GNOME: a program not on the bus is not called', sent, []);
    reporter.programAppeared();
    check('GNOME: nothing in front when the program appears', sent, [['', '', '']]);

    const wayland = new ShellWindow(0, 'org.gnome.TextEditor', null, 'org.gnome.TextEditor', 'notes');
    display.focus_window = wayland;
    display.notify('notify::focus-window');
    check('GNOME: a Wayland window: its app id', sent.at(-1), ['org.gnome.TextEditor', '', 'notes']);
    wayland.title = 'todo';
    wayland.notify('notify::title');
    check('GNOME: its title changed', sent.at(-1), ['org.gnome.TextEditor', '', 'todo']);

    const x11 = new ShellWindow(1, 'Gimp', 'gimp', null, 'GIMP');
    display.focus_window = x11;
    display.notify('notify::focus-window');
    check('GNOME: an X11 window: instance and class', sent.at(-1), ['', 'gimp\nGimp', 'GIMP']);
    check('GNOME: the window no longer in front is not followed', wayland.handlers.size, 0);

    display.focus_window = null;
    display.notify('notify::focus-window');
    check('GNOME: nothing in front', sent.at(-1), ['', '', '']);

    // The program ends and starts again: it hears the window in front then.
    reporter.programVanished();
    const told = sent.length;
    display.focus_window = x11;
    display.notify('notify::focus-window');
    check('GNOME: no call while the program is gone', sent.length, told);
    reporter.programAppeared();
    check('GNOME: the program back: the window in front', sent.slice(told), [['', 'gimp\nGimp', 'GIMP']]);
    reporter.destroy();
    check('GNOME: disabled, it leaves no handler behind', display.handlers.size + x11.handlers.size, 0);
}

// The script form compiles as it stands; the module form parses whole
// before its imports are looked for, so any error but a syntax error means
// its text is sound (the Shell's own modules exist only inside the Shell).
function testExtensionSyntax(loop) {
    try {
        new Function(read(legacyFile));
        check('GNOME 40-44 form: its syntax', true, true);
    } catch (e) {
        check(`GNOME 40-44 form: its syntax (${e})`, false, true);
    }
    import(`file://${moduleFile}`).then(() => {
        check('GNOME 45 form: loads only inside the Shell', false, true);
    }, e => {
        check(`GNOME 45 form: its syntax (${e})`, e instanceof SyntaxError, false);
        check(`GNOME 45 form: stops at the Shell's module (${e})`, String(e).includes('gnome/shell'), true);
    }).finally(() => loop.quit());
}

// The program's name followed on the session bus (the test runs on a
// private one): gone at first, there once owned, gone once released.
function testProgramWatch(loop, then) {
    const {Gio} = imports.gi;
    const seen = [];
    let owner = 0;
    const steps = [
        () => {
            owner = Gio.bus_own_name(Gio.BusType.SESSION, windowFocus[0], Gio.BusNameOwnerFlags.NONE,
                null, null, null);
        },
        () => Gio.bus_unown_name(owner),
        () => {
            Gio.bus_unwatch_name(watch);
            check('GNOME: the program\'s name followed on the bus', seen,
                ['vanished', 'appeared', 'vanished']);
            then();
        },
    ];
    const step = what => {
        seen.push(what);
        steps.shift()?.();
    };
    const watch = watchProgram(Gio, {
        programAppeared: () => step('appeared'),
        programVanished: () => step('vanished'),
    });
    GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, 30, () => {
        check('GNOME: the program\'s name followed on the bus (no more changes came)', seen,
            ['vanished', 'appeared', 'vanished']);
        loop.quit();
        return GLib.SOURCE_REMOVE;
    });
}

testKWin6();
testKWin5();
testGnomeShell();
const loop = new GLib.MainLoop(null, false);
testProgramWatch(loop, () => testExtensionSyntax(loop));
loop.run();
if (failures > 0) {
    printerr(`${failures} failed`);
    imports.system.exit(1);
}
