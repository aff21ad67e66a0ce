"""Hooks of a running ovrtspd: scripts get what happened as JSON, and one that hangs delays nobody."""

import http.server
import json
import os
import pathlib
import threading
import time

from rtsp_client import RtspClient
from server import wait_until


def events(path):
    try:
        return [json.loads(line) for line in pathlib.Path(path).read_text().splitlines() if line]
    except FileNotFoundError:
        return []


def config(folder, hooks):
    return f"""
port = 0
log-level = "debug"

[recording]
directory = "{folder}/recordings"
segment = 1

[hooks]
{hooks}

[[camera]]
id = 3
name = "yard"

[[camera.stream]]
id = 1
width = 320
height = 180
bit-rate = 400
gop = 10
record = true
"""


def test_a_script_gets_every_segment_and_the_file_is_complete(serve, tmp_path):
    script = tmp_path / "archive"
    script.write_text(f"""#!/bin/sh
event=$(cat)
path=$(printf %s "$event" | sed 's/.*"path":"\\([^"]*\\)".*/\\1/')
cp "$path" {tmp_path}/copy.mkv && printf '%s\\n' "$event" >> {tmp_path}/segments
""")
    script.chmod(0o755)
    server = serve(config(tmp_path, f'on-recording-segment = "{script}"\non-camera-up = "cat >> {tmp_path}/up"'))
    wait_until(lambda: len(events(tmp_path / "segments")) >= 2, 30, "two segments")
    segment = events(tmp_path / "segments")[0]
    assert (segment["hook"], segment["camera"], segment["stream"]) == ("on-recording-segment", 3, 1)
    assert segment["title"] == 'camera 3/1 "yard"'
    assert segment["start"] < segment["end"] and segment["seconds"] > 0.5
    assert os.path.getsize(segment["path"]) == segment["bytes"]
    assert (tmp_path / "copy.mkv").stat().st_size > 0
    up = events(tmp_path / "up")
    assert [(event["hook"], event["state"]) for event in up] == [("on-camera-up", "running")]
    assert server.log().count('camera 3/1 "yard": running') == 1


def test_sessions_start_and_end_though_another_hook_hangs(serve, tmp_path):
    server = serve(config(tmp_path, f'on-recording-segment = "sleep 100"\nmax-parallel = 2\ntimeout = 1\n'
                                    f'on-session-start = "cat >> {tmp_path}/sessions"\n'
                                    f'on-session-end = "cat >> {tmp_path}/sessions"'))
    server.allow_problem("on-recording-segment failed: it (did not end in time, and )?was killed")
    server.allow_problem("hooks that failed: ")
    with RtspClient(server.url(3, 1)) as client:
        client.open()
        client.receive(lambda: len(client.rtp) > 20, "media")
        start = time.monotonic()
        wait_until(lambda: len(events(tmp_path / "sessions")) == 1, 20, "the start")
    wait_until(lambda: len(events(tmp_path / "sessions")) == 2, 20, "the end")
    assert time.monotonic() - start < 20
    started, ended = events(tmp_path / "sessions")
    assert (started["hook"], ended["hook"]) == ("on-session-start", "on-session-end")
    assert started["url"].endswith("/orv/live/3/1") and started["transport"] == "tcp"
    assert ended["bytes"] > 0


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        self.server.received.append((self.path, self.headers["Authorization"], json.loads(body)))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *arguments):
        pass


def test_url_is_posted_and_its_credentials_are_nowhere_else(serve, tmp_path):
    receiver = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Receiver)
    receiver.received = []
    threading.Thread(target=receiver.serve_forever, daemon=True).start()
    try:
        hook = f"http://admin:s3cret@127.0.0.1:{receiver.server_port}/camera?key=1"
        server = serve(config(tmp_path, f'on-camera-up = "{hook}"').replace('log-level = "debug"', 'log-level = "info"'))
        server.allow_problem("everybody can read it")
        wait_until(lambda: receiver.received, 30, "the request")
    finally:
        receiver.shutdown()
        receiver.server_close()
    path, authorization, event = receiver.received[0]
    assert (path, event["hook"], event["camera"]) == ("/camera?key=1", "on-camera-up", 3)
    assert authorization.startswith("Basic ") and "s3cret" not in json.dumps(event)
    assert "s3cret" not in server.log()


def children(pid):
    return pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text().split()


def test_hooks_end_with_a_server_that_is_killed(serve, tmp_path):
    server = serve(config(tmp_path, f'on-camera-up = "echo $$ > {tmp_path}/hook; exec sleep 100"'))
    wait_until(lambda: (tmp_path / "hook").exists() and (tmp_path / "hook").read_text(), 30, "the hook")
    hook = int((tmp_path / "hook").read_text())
    launcher = [pid for pid in children(server.pid) if pathlib.Path(f"/proc/{pid}/comm").read_text() == "ovrtspd-hooks\n"]
    assert len(launcher) == 1
    server.kill()

    def is_gone(pid):
        try:
            return pathlib.Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()[0] == "Z"
        except (FileNotFoundError, ProcessLookupError):
            return True

    wait_until(lambda: is_gone(hook) and is_gone(launcher[0]), 10, "the end of both")
