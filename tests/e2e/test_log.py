"""The log: no false failures, a bounded rate, no passwords, and no blocking of media."""

import fcntl
import json
import os
import pathlib
import pty
import re
import signal
import socket
import subprocess
import termios

import pytest
from rtsp_client import RtspClient
from server import Server, end, wait_until
from speaker import talk_back
from talk_sender import TalkSender

CAMERA = """
port = 0
log-level = "info"
[[camera]]
id = 1
[[camera.stream]]
width = 320
height = 240
"""


def test_first_view_reports_no_failure(serve):
    server = serve()
    with RtspClient(server.url()) as client:
        client.open()
        client.receive(lambda: client.rtp, "media")
    server.stop()
    assert "createMediaInfo Error" not in server.log() + server.output()


def test_unknown_streams_are_reported_once_in_ten_seconds(serve):
    server = serve(CAMERA)
    with RtspClient(server.url(camera=9)) as client:
        for _ in range(50):
            assert client.request("DESCRIBE", server.url(camera=9)).status == 404
    server.stop()
    log = server.log().splitlines()
    for first, kind in (("not found", "requests for what does not exist"),
                        ("library: objMediaInfoTool.createMediaInfo Error!!!! (", "library: objMediaInfoTool.createMediaInfo Error!!!!")):
        found = [line for line in log if first in line]
        assert len(found) == 1 and "127.0.0.1: DESCRIBE of " + server.url(camera=9) in found[0], found
        # The others' count follows when the time is over, at the end at the latest.
        assert len([line for line in log if kind + ": 49 more within 10 s" in line]) == 1
    assert "createMediaInfo" not in server.output()


def test_a_failing_audio_output_is_reported_once_in_ten_seconds(serve, tmp_path):
    """The worker tries it again about three times a second and prints each failure."""
    server = serve(talk_back(output="wav", device=f"{tmp_path}/no/such/folder.wav"))
    server.allow_problem("talk-back: .*(folder.wav|fail)")
    with TalkSender(server.url()) as sender:
        sender.open()
        sender.talk(3)
    server.stop()
    lines = [line for line in server.log().splitlines() if "MediaPlayer open fail" in line]
    assert len(lines) == 2, lines
    assert "library: " in lines[0] and "(thread OVAudioBack" in lines[0]
    assert re.search(r": [0-9]+ more within 10 s$", lines[1])
    assert "MediaPlayer" not in server.output()


def test_stalled_log_blocks_nothing(build_folder, tmp_path):
    """Standard error is a pipe that nobody empties."""
    config = tmp_path / "ovrtspd.toml"
    config.write_text(CAMERA.replace("info", "trace"))
    reader, writer = os.pipe()
    fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
    with open(tmp_path / "out.txt", "wb") as output:
        process = subprocess.Popen([build_folder / "ovrtspd", "--config", config], stdout=output, stderr=writer)
    try:
        wait_until(lambda: "rtsp://" in (tmp_path / "out.txt").read_text(), 20, "it serves")
        url = re.search(r"rtsp://\S+", (tmp_path / "out.txt").read_text()).group(0)
        # Each session that starts and ends is logged in some hundred bytes.
        for _ in range(100):
            with RtspClient(url) as client:
                client.open()
        code, seconds = end(process, signal.SIGTERM)
        assert code == 0
        assert seconds < 3
    finally:
        process.kill()
        process.wait()
        os.close(reader)
        os.close(writer)


@pytest.mark.parametrize("source", ["rtsp", "rtsp-gst"])
def test_source_password_appears_nowhere(build_folder, tmp_path, source):
    """Whatever characters it holds."""
    secrets = ["p@ss:w?tail9", "tail1?x@a", "p@ss?tail2", "p@ss#tail3", "p@ss/tail4", "tail5 6", "12/tail7", 'q\\"tail8']
    cameras = "".join(
        f'[[camera]]\nid = {number}\n[[camera.stream]]\nsource = "{source}"\naudio = "none"\n'
        f'location = "rtsp://admin:{secret}@127.0.0.1:9/x"\n' for number, secret in enumerate(secrets, 1))
    config = tmp_path / "ovrtspd.toml"
    config.write_text('port = 0\nlog-level = "trace"\n' + cameras.replace('audio = "none"\n', ""))
    config.chmod(0o644)
    dump = subprocess.run([build_folder / "ovrtspd", "--config", config, "--dump-config"], capture_output=True, text=True, timeout=20)
    check = subprocess.run([build_folder / "ovrtspd", "--config", config, "--check-config"], capture_output=True, text=True, timeout=20)
    assert dump.returncode == 0 and check.returncode == 0
    assert dump.stdout.count("rtsp://***@127.0.0.1:9/x") == len(secrets)
    assert "everybody can read it" in check.stderr
    assert check.stderr.count("percent-encoded") == len(secrets)
    server = Server(build_folder / "ovrtspd", tmp_path / "server", config.read_text())
    try:
        for number in range(1, len(secrets) + 1):
            with RtspClient(server.url(camera=number)) as client:
                assert client.request("DESCRIBE", server.url(camera=number)).status == 503
    finally:
        server.kill()
    everything = dump.stdout + dump.stderr + check.stdout + check.stderr + server.log() + server.output()
    for number in range(1, 10):
        assert f"tail{number}" not in everything


def test_closed_terminal_ends_the_server_cleanly(serve):
    screen, terminal = pty.openpty()

    def start(*arguments, **options):
        return subprocess.Popen(*arguments, start_new_session=True, preexec_fn=lambda: become_terminal_of(terminal), **options)

    server = serve(CAMERA, start=start)
    os.close(terminal)
    os.close(screen)
    assert server.process.wait(timeout=10) == 0
    assert "ending: Hangup" in server.log()


def become_terminal_of(terminal):
    """In the new process: though the tests themselves may run under nohup."""
    fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


def test_nohup_keeps_the_server_running(build_folder, tmp_path):
    config = tmp_path / "ovrtspd.toml"
    config.write_text(CAMERA)
    with open(tmp_path / "log.txt", "wb") as log:
        process = subprocess.Popen(["nohup", build_folder / "ovrtspd", "--config", config],
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        wait_until(lambda: "rtsp://" in (tmp_path / "log.txt").read_text(), 20, "it serves")
        process.send_signal(signal.SIGHUP)
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=10) == 0
        assert "ending: Terminated" in (tmp_path / "log.txt").read_text()
    finally:
        process.kill()
        process.wait()


def test_a_camera_has_one_name_in_every_line(serve, tmp_path):
    server = serve(CAMERA.replace("id = 1\n", 'id = 1\nname = "yard"\n').replace("height = 240", "height = 240\nrecord = true")
                   + f'[recording]\ndirectory = "{tmp_path}/recordings"\n')
    with RtspClient(server.url()) as client:
        client.open()
        client.receive(lambda: client.rtp, "media")
    server.stop()
    named = [line for line in (server.log() + server.output()).splitlines() if re.search(r"camera 1|yard", line)]
    assert len(named) >= 2
    assert [line for line in named if 'camera 1/0 "yard"' not in line] == []


def test_no_thread_can_gain_privileges(serve):
    server = serve(CAMERA)
    with RtspClient(server.url()) as client:
        client.open()
        threads = list(pathlib.Path(f"/proc/{server.pid}/task").iterdir())
        assert len(threads) > 5
        assert [thread for thread in threads if "NoNewPrivs:\t1\n" not in (thread / "status").read_text()] == []


def test_every_line_can_be_json(serve):
    """Whatever bytes a client sends."""
    server = serve(CAMERA.replace("info", 'trace"\nlog-format = "json'))
    for noise in (b'"\\', b"\x00\x01\x1f\x7f", b"\xff\xfe\xc3\x28", "é€😀".encode(), b"\xed\xa0\x80"):
        with RtspClient(server.url()) as client:
            client.socket.sendall(b"DESCRIBE rtsp://127.0.0.1/" + noise + b" RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: " + noise + b"\r\n\r\n")
            client.socket.recv(65536)
    with RtspClient(server.url()) as client:
        client.open()
    server.stop()
    lines = [json.loads(line) for line in server.log_path.read_bytes().decode().splitlines()]
    assert len(lines) > 10
    assert all({"time", "level", "thread"} < set(line) and ("message" in line) != ("event" in line) for line in lines)
    assert {"session-started", "session-ended"} < {line.get("event") for line in lines}


def test_urls_of_multicast_and_recordings_are_printed(serve, tmp_path):
    server = serve(CAMERA.replace("[[camera.stream]]", "[[camera.stream]]\nrecord = true")
                   .replace("[[camera]]", f'[recording]\ndirectory = "{tmp_path}/recordings"\n[[camera]]'))
    base = server.url().split("orv/")[0]
    assert f"By multicast: {base}orv/multicast/CAMERA/STREAM\n" in server.output()
    assert f"Recordings: {base}orv/playback/CAMERA_BEGIN_END, " in server.output()
    assert "Recordings:" not in serve(CAMERA).output()


def test_an_rtp_port_in_use_is_named_with_its_key(build_folder, tmp_path):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
        taken.bind(("127.0.0.1", 0))
        port = taken.getsockname()[1] & ~1
        (tmp_path / "c.toml").write_text(f"port = 0\nrtp-port = {port}\n")
        run = subprocess.run([build_folder / "ovrtspd", "--config", tmp_path / "c.toml"], capture_output=True, text=True,
                             timeout=20)
    assert run.returncode == 1
    assert f"cannot bind UDP ports {port} and {port + 1} (rtp-port) for RTP and RTCP at 127.0.0.1: Address already in use" in run.stderr
