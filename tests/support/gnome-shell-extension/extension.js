// For the tests under a headless GNOME Shell: hands out an activation token
// on the session bus, made as the shell makes one when it starts a program
// (a startup sequence of its launch context), which a window can take the
// focus with (xdg-activation-v1).
/* exported init */
const {Gio} = imports.gi;

const Interface = `
<node>
  <interface name="org.quillory.TestShell">
    <method name="ActivationToken">
      <arg type="s" direction="out" name="token"/>
    </method>
  </interface>
</node>`;

class Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(Interface, this);
        this._object.export(Gio.DBus.session, '/org/quillory/TestShell');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.quillory.TestShell',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
    }

    ActivationToken() {
        const time = global.display.get_current_time_roundtrip();
        const context = global.create_app_launch_context(time, -1);
        const info = Gio.AppInfo.create_from_commandline('true', 'quillory-second-start',
            Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);
        return context.get_startup_notify_id(info, []);
    }
}

function init() {
    return new Extension();
}
