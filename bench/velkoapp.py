"""Runs the application against the stand-in servers for the measured scripts of
this folder (feed_tick.py, startup.py): the stand-in on free ports, a data folder
and a configuration of their own, no display (offscreen) or an X display (an Xvfb
of its own), and the figures read from /proc."""

import os
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
ENGINE_LIBRARY = re.compile(r"/lib(Qt6(WebEngine\w*|Quick\w*|Qml\w*)|velko_webengine)\.so")
# GL drivers: Mesa's DRI drivers and the LLVM they compile with, and the vendor libraries
# that libglvnd's small dispatch libraries (libGLX, libEGL, libOpenGL) open for a display.
GL_DRIVER = re.compile(r"/(dri/\w+|libGLX_\w+|libEGL_\w+|libLLVM[-\w.]*|libgallium[-\w.]*|libnvidia-\w+)\.so")


def build_dir(argument):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for candidate in [argument, os.path.join(root, "build-rel"), os.path.join(root, "build")]:
        if candidate and os.path.exists(os.path.join(candidate, "src", "app", "velko")):
            return candidate
    raise SystemExit("no build with src/app/velko found; pass --build DIR")


class Xvfb:
    """An X display of its own (Xvfb on display `number`, or on the first free one);
    stopped by close()."""

    def __init__(self, number=None, size="800x900x24"):
        read_end, write_end = os.pipe()
        display = [":%d" % number] if number is not None else []
        self.process = subprocess.Popen(["Xvfb"] + display + ["-displayfd", str(write_end), "-screen", "0", size,
                                         "-nolisten", "tcp"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # The server writes its display number once it accepts clients.
        written = b""
        deadline = time.monotonic() + 20
        while not written.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            written += chunk
        os.close(read_end)
        if not written.strip():
            self.close()
            raise SystemExit("Xvfb did not start" + (" on :%d" % number if number is not None else ""))
        self.display = ":" + written.decode().strip()

    @staticmethod
    def installed():
        return shutil.which("Xvfb") is not None

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Run:
    """The stand-in and the application, started in turn; stopped by close().

    Without `display` the application draws off screen (and sees no display at all);
    with one (":N") it runs on that X display. `program` runs another program of the
    build in the application's place (a path below the build folder), with `arguments`."""

    def __init__(self, build, new_messages=False, extra_env=None, display=None, program=None, arguments=()):
        self.home = tempfile.mkdtemp(prefix="velko-bench-")
        env = dict(os.environ)
        for name in ["DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"]:
            env.pop(name, None)
        if display:
            env.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
        else:
            env.update(QT_QPA_PLATFORM="offscreen")
        # No desktop session bus: the keychain keeps its file, as it does off screen (on an X
        # display D-Bus would start a session bus of its own, and the keyring daemon for it).
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        # Chromium's sandbox (web pages) refuses to start for root, as scripts/run says.
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        standin_args = [os.path.join(build, "tools", "standin", "velko-standin"), "--free-ports"]
        if not new_messages:
            standin_args.append("--no-new-messages")
        self.standin = subprocess.Popen(standin_args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        servers = {}
        for line in self._lines(self.standin.stdout, first_wait=20, quiet=1.0):
            m = re.match(r"velko-standin: (\S+) at (\S+)", line)
            if m:
                servers[m.group(1)] = m.group(2)
        if not servers:
            self.close()
            raise SystemExit("the stand-in did not start")
        # It goes on to print a line for every request: a pipe nobody reads would fill up
        # and stop it in the middle of a long run.
        threading.Thread(target=self._drain, args=(self.standin.stdout,), daemon=True).start()
        config = os.path.join(self.home, "velko.ini")
        with open(config, "w") as f:
            f.write("[servers]\n")
            for role, address in servers.items():
                f.write("%s=%s\n" % (role, address))
        app_env = dict(env, VELKO_HOME=os.path.join(self.home, "data"), VELKO_CONFIG=config,
                       QT_LOGGING_RULES="velko.startup.info=true")
        app_env.update(extra_env or {})
        os.makedirs(app_env["VELKO_HOME"], exist_ok=True)
        self.started = time.monotonic()
        self.app = subprocess.Popen([os.path.join(build, program or os.path.join("src", "app", "velko"))]
                                    + list(arguments), env=app_env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.pid = self.app.pid
        self._stderr = b""

    @staticmethod
    def _drain(stream):
        try:
            while os.read(stream.fileno(), 65536):
                pass
        except (OSError, ValueError):
            pass

    @staticmethod
    def _lines(stream, first_wait, quiet):
        """Lines of a pipe until it has been quiet for `quiet` seconds after the first."""
        buffer = b""
        deadline = time.monotonic() + first_wait
        while True:
            ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            deadline = time.monotonic() + quiet
        return buffer.decode(errors="replace").splitlines()

    def wait_for_line(self, text, timeout):
        """Seconds from the application's start to the line on its error stream."""
        return self.wait_for_match(re.escape(text), timeout)[0]

    def wait_for_match(self, pattern, timeout):
        """(seconds from the application's start, match) of the first text on its error
        stream that `pattern` finds beyond what an earlier wait found."""
        regex = re.compile(pattern.encode() if isinstance(pattern, str) else pattern)
        deadline = time.monotonic() + timeout
        while True:
            m = regex.search(self._stderr)
            if m:
                self._stderr = self._stderr[m.end():]
                return time.monotonic() - self.started, m
            ready, _, _ = select.select([self.app.stderr], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(self.app.stderr.fileno(), 65536) if ready else b""
            if not chunk:
                raise SystemExit("no %r from the application within %s s" % (regex.pattern.decode(), timeout))
            self._stderr += chunk

    def main_thread_cpu(self):
        """(seconds from schedstat in ns, seconds from utime+stime in clock ticks) of the main thread."""
        task = "/proc/%d/task/%d" % (self.pid, self.pid)
        with open(task + "/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        try:
            with open(task + "/schedstat") as f:
                precise = int(f.read().split()[0]) / 1e9
        except OSError:
            precise = ticks
        return precise, ticks

    def process_cpu(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def resident_mib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def _libraries(self, pattern):
        found = set()
        with open("/proc/%d/maps" % self.pid) as f:
            for line in f:
                if pattern.search(line):
                    found.add(os.path.basename(line.split()[-1]))
        return sorted(found)

    def engine_libraries(self):
        return self._libraries(ENGINE_LIBRARY)

    def gl_drivers(self):
        return self._libraries(GL_DRIVER)

    def data_folder(self):
        """Every file of the application's data folder with its size and modification time."""
        files = {}
        root = os.path.join(self.home, "data")
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                try:
                    st = os.stat(path)
                except OSError:
                    continue
                files[os.path.relpath(path, root)] = (st.st_size, st.st_mtime_ns)
        return files

    def close(self):
        for process in [getattr(self, "app", None), getattr(self, "standin", None)]:
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2.0
