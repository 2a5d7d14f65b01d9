// Tesmarin Focus, for GNOME Shell 45 and later (an ES module).
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

