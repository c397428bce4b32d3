#!/usr/bin/python3
"""A stand-in for the desktop portal on a private session bus, for the dialog layer's tests.

It owns org.freedesktop.portal.Desktop and answers the FileChooser (OpenFile, SaveFile) and OpenURI
(OpenURI) calls, the version property of both interfaces and Request.Close. Every call is written to a
log (one JSON object per line) with the caller, the message signature and each option with its D-Bus type.

Usage: fake_portal.py SCENARIO.json LOG.jsonl READY_FILE
(DBUS_SESSION_BUS_ADDRESS names the bus.)

The scenario is a JSON object:
  "file_chooser": false    FileChooser is not offered (UnknownMethod, as a portal without a backend)
  "open_uri": false        OpenURI is not offered
  "version": 3             FileChooser version
  "answers": [...]         one per FileChooser or OpenURI call, in call order; each may hold
      "code": 0            the Response code (default 1)
      "uris": [...]        the "uris" result
      "error": "NAME"      answer the call with this D-Bus error instead
      "hold": true         never send a Response (until Close)
      "before_reply": true send the Response before the method's reply
      "unicast": false     broadcast the Response instead of sending it to the caller
      "collide": true      give the request a path other than the predicted one
      "forge": [...]       right after the reply, another peer sends a Response with these URIs
      "delay_ms": 0        wait this long before the Response
  "answers_file": PATH     once "answers" is used up, each call takes the first line of this file (one answer
                           as a JSON object) and removes it, so that a driver can give the answer to the next
                           dialog while the session runs; with the file empty or absent the call is cancelled
"""

import json
import os
import random
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
FILE_CHOOSER = "org.freedesktop.portal.FileChooser"
OPEN_URI = "org.freedesktop.portal.OpenURI"
REQUEST = "org.freedesktop.portal.Request"


def signature_of(value):
    if isinstance(value, dbus.Boolean):
        return "b"
    if isinstance(value, dbus.String):
        return "s"
    if isinstance(value, dbus.ObjectPath):
        return "o"
    if isinstance(value, dbus.UInt32):
        return "u"
    if isinstance(value, dbus.Byte):
        return "y"
    if isinstance(value, dbus.Dictionary):
        return "a{" + (value.signature or "?") + "}"
    if isinstance(value, dbus.Array):
        return "a" + (value.signature or "?")
    if isinstance(value, dbus.Struct):
        return "(" + "".join(signature_of(item) for item in value) + ")"
    return type(value).__name__


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.UInt32)):
        return int(value)
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    return value


class Portal(dbus.service.Object):
    def __init__(self, bus, scenario, log):
        super().__init__(bus, OBJECT_PATH)
        self.bus = bus
        self.scenario = scenario
        self.answers = list(scenario.get("answers", []))
        self.log_file = log
        self.requests = {}

    def log(self, record):
        self.log_file.write(json.dumps(record) + "\n")
        self.log_file.flush()

    def next_answer(self):
        if self.answers:
            return self.answers.pop(0)
        path = self.scenario.get("answers_file")
        if path:
            try:
                with open(path) as f:
                    lines = [line for line in f.read().splitlines() if line.strip()]
            except FileNotFoundError:
                lines = []
            if lines:
                # Written to a temporary and renamed, so that a driver appending at the same moment never
                # sees half a file.
                with open(path + ".rest", "w") as f:
                    f.write("".join(line + "\n" for line in lines[1:]))
                os.replace(path + ".rest", path)
                return json.loads(lines[0])
        return {"code": 1}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v", sender_keyword="sender")
    def Get(self, interface, prop, sender=None):
        self.log({"call": "Get", "sender": sender, "interface": str(interface), "property": str(prop)})
        if interface == FILE_CHOOSER and self.scenario.get("file_chooser", True) and prop == "version":
            return dbus.UInt32(self.scenario.get("version", 3))
        if interface == OPEN_URI and self.scenario.get("open_uri", True) and prop == "version":
            return dbus.UInt32(3)
        raise dbus.exceptions.DBusException(
            "No such interface \u201c%s\u201d on object at path %s" % (interface, OBJECT_PATH),
            name="org.freedesktop.DBus.Error.UnknownMethod")

    def start_request(self, method, sender, msg, record, options, offered, reply_cb, error_cb):
        record.update({"call": method, "sender": sender, "message_signature": msg.get_signature(),
                       "options": {str(k): {"sig": signature_of(v), "value": plain(v)} for k, v in options.items()}})
        if not offered:
            self.log(record)
            error_cb(dbus.exceptions.DBusException("No such method %s" % method,
                                                   name="org.freedesktop.DBus.Error.UnknownMethod"))
            return
        answer = self.next_answer()
        if answer.get("error"):
            self.log(record)
            error_cb(dbus.exceptions.DBusException("refused by the fake portal", name=answer["error"]))
            return
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (OBJECT_PATH, sender[1:].replace(".", "_"), token)
        if answer.get("collide"):
            path += "/%d" % random.randint(1, 2**31)
        record["handle"] = path
        self.log(record)
        request = Request(self, path, sender)
        self.requests[path] = request

        def respond():
            if path in self.requests:
                self.send_response(path, sender, answer)
            return False

        if answer.get("before_reply"):
            respond()
            reply_cb(dbus.ObjectPath(path))
            return
        reply_cb(dbus.ObjectPath(path))
        if answer.get("forge") is not None:
            self.forge(path, sender, answer["forge"])
        if not answer.get("hold"):
            request.timer = GLib.timeout_add(int(answer.get("delay_ms", 0)), respond)

    def send_response(self, path, destination, answer):
        message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
        results = dbus.Dictionary({"uris": dbus.Array(answer.get("uris", []), signature="s")}, signature="sv")
        message.append(dbus.UInt32(answer.get("code", 1)), results, signature="ua{sv}")
        if answer.get("unicast", True):
            message.set_destination(destination)
        self.bus.send_message(message)
        self.requests.pop(path, None)
        self.log({"call": "Response", "path": path, "code": answer.get("code", 1)})

    def forge(self, path, destination, uris):
        intruder = dbus.bus.BusConnection(self.scenario["address"])
        message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
        results = dbus.Dictionary({"uris": dbus.Array(uris, signature="s")}, signature="sv")
        message.append(dbus.UInt32(0), results, signature="ua{sv}")
        message.set_destination(destination)
        intruder.send_message(message)
        intruder.flush()
        self.log({"call": "Forged", "path": path, "sender": intruder.get_unique_name()})
        self.intruder = intruder

    @dbus.service.method(FILE_CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         message_keyword="msg", async_callbacks=("reply_cb", "error_cb"))
    def OpenFile(self, parent_window, title, options, sender=None, msg=None, reply_cb=None, error_cb=None):
        self.start_request("OpenFile", sender, msg, {"parent_window": str(parent_window), "title": str(title)},
                           options, self.scenario.get("file_chooser", True), reply_cb, error_cb)

    @dbus.service.method(FILE_CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         message_keyword="msg", async_callbacks=("reply_cb", "error_cb"))
    def SaveFile(self, parent_window, title, options, sender=None, msg=None, reply_cb=None, error_cb=None):
        self.start_request("SaveFile", sender, msg, {"parent_window": str(parent_window), "title": str(title)},
                           options, self.scenario.get("file_chooser", True), reply_cb, error_cb)

    @dbus.service.method(OPEN_URI, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         message_keyword="msg", async_callbacks=("reply_cb", "error_cb"))
    def OpenURI(self, parent_window, uri, options, sender=None, msg=None, reply_cb=None, error_cb=None):
        self.start_request("OpenURI", sender, msg, {"parent_window": str(parent_window), "uri": str(uri)},
                           options, self.scenario.get("open_uri", True), reply_cb, error_cb)


class Request(dbus.service.Object):
    def __init__(self, portal, path, owner):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.owner = owner
        self.timer = None

    @dbus.service.method(REQUEST, in_signature="", out_signature="", sender_keyword="sender")
    def Close(self, sender=None):
        self.portal.log({"call": "Close", "sender": sender, "path": self.path, "owner": self.owner})
        if sender != self.owner:
            raise dbus.exceptions.DBusException("not the request's sender",
                                                name="org.freedesktop.portal.Error.NotAllowed")
        if self.timer is not None:
            GLib.source_remove(self.timer)
        self.portal.requests.pop(self.path, None)
        self.remove_from_connection()


def main():
    scenario_path, log_path, ready_path = sys.argv[1:4]
    with open(scenario_path) as f:
        scenario = json.load(f)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    scenario["address"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    log = open(log_path, "a")
    portal = Portal(bus, scenario, log)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    with open(ready_path, "w") as f:
        f.write("ready\n")
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, portal


if __name__ == "__main__":
    main()
