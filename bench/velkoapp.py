"""Runs the application against the stand-in servers for the measured scripts of
this folder (feed_tick.py, startup.py): the stand-in on free ports, a data folder
and a configuration of their own, no display (offscreen), and the figures read
from /proc."""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
ENGINE_LIBRARY = re.compile(r"/lib(Qt6(WebEngine\w*|Quick\w*|Qml\w*)|velko_webengine)\.so")


def build_dir(argument):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for candidate in [argument, os.path.join(root, "build-rel"), os.path.join(root, "build")]:
        if candidate and os.path.exists(os.path.join(candidate, "src", "app", "velko")):
            return candidate
    raise SystemExit("no build with src/app/velko found; pass --build DIR")


class Run:
    """The stand-in and the application, started in turn; stopped by close()."""

    def __init__(self, build, new_messages=False, extra_env=None):
        self.home = tempfile.mkdtemp(prefix="velko-bench-")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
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
        self.app = subprocess.Popen([os.path.join(build, "src", "app", "velko")], env=app_env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.pid = self.app.pid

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
        buffer = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.app.stderr], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(self.app.stderr.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            if text.encode() in buffer:
                return time.monotonic() - self.started
        raise SystemExit("no %r from the application within %s s" % (text, timeout))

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

    def engine_libraries(self):
        found = set()
        with open("/proc/%d/maps" % self.pid) as f:
            for line in f:
                m = ENGINE_LIBRARY.search(line)
                if m:
                    found.add(os.path.basename(line.split()[-1]))
        return sorted(found)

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
