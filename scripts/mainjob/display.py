"""The display the program's window opens on, as the environment names it:
DISPLAY (an X server) or WAYLAND_DISPLAY (a Wayland compositor). A display
named but not there is a setup the job cannot use: the program's toolkit
would end it at once, before it shows anything the job could follow."""

import os
import re
import socket

# How long a display that is there takes at most to take a connection.
CONNECT_SECONDS = 5
X_TCP_PORT = 6000  # display N listens on port 6000 + N
X_SOCKETS = "/tmp/.X11-unix/X{number}"


class DisplayError(Exception):
    """A display the job cannot use; the text says why."""


def named(environment):
    """Whether the program shows its window (on the display the environment
    names) rather than running offscreen."""
    shown = environment.get("DISPLAY") or environment.get("WAYLAND_DISPLAY")
    return bool(shown) and environment.get("QT_QPA_PLATFORM") != "offscreen"


def check(environment):
    """Raises DisplayError unless one of the displays the environment names
    takes a connection; the reason is the first display's."""
    reasons = []
    for variable, reach in (("DISPLAY", _reach_x), ("WAYLAND_DISPLAY", _reach_wayland)):
        name = environment.get(variable)
        if not name:
            continue
        reason = reach(name, environment)
        if reason is None:
            return
        reasons.append(f"the display {variable}={name} cannot be opened: {reason}")
    if reasons:
        raise DisplayError(f"{reasons[0]}; without DISPLAY and WAYLAND_DISPLAY the program runs "
                           f"offscreen and unattended")


def _reach_x(name, _environment):
    """None when the X server of display `name` ("[host]:N[.screen]") takes a
    connection, else why not. A local display is a socket, which Linux also
    offers in its abstract namespace; another host's, a TCP port."""
    parts = re.fullmatch(r"(?P<host>[^:]*):(?P<number>\d+)(?:\.\d+)?", name)
    if parts is None:
        return "not a display name (host:number)"
    number = int(parts["number"])
    host = parts["host"]
    if host and host != "unix":
        return _connect(socket.AF_INET, (host, X_TCP_PORT + number),
                        f"no X server at {host}, port {X_TCP_PORT + number}")
    path = X_SOCKETS.format(number=number)
    if _connect(socket.AF_UNIX, "\0" + path, "") is None:
        return None
    return _connect(socket.AF_UNIX, path, f"no X server at {path}")


def _reach_wayland(name, environment):
    """None when the compositor's socket takes a connection: `name` itself
    when it is a path, else in XDG_RUNTIME_DIR."""
    if os.path.isabs(name):
        path = name
    elif environment.get("XDG_RUNTIME_DIR"):
        path = os.path.join(environment["XDG_RUNTIME_DIR"], name)
    else:
        return "XDG_RUNTIME_DIR, where its socket would be, is not set"
    return _connect(socket.AF_UNIX, path, f"no Wayland compositor at {path}")


def _connect(family, address, absent):
    """None when `address` takes a connection, else `absent` and the
    system's reason."""
    try:
        if family == socket.AF_INET:
            connection = socket.create_connection(address, timeout=CONNECT_SECONDS)
        else:
            connection = socket.socket(family, socket.SOCK_STREAM)
            connection.settimeout(CONNECT_SECONDS)
            try:
                connection.connect(address)
            except OSError:
                connection.close()
                raise
    except OSError as error:
        return f"{absent} ({error.strerror or error})"
    connection.close()
    return None
