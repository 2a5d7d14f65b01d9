// Tesmarin Focus, for GNOME Shell 40 to 44.
const {Gio, GLib} = imports.gi;

