"""Spring Boot start-up logs end to end: each fixture of tests/data/spring_boot loses the time stamp,
level, process id and thread of its INFO and DEBUG lines and keeps its WARN and ERROR lines whole."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

FIXTURES = [path.name for path in fixture_files("spring_boot")]
LOGGER_LINE = re.compile(r"^.*\s+(?:INFO|DEBUG)\s+.*\s+---\s+\[.*\]\s+(?P<logger>[\w.]+)\s+:\s+(?P<msg>.*)$")
DOWNLOAD = re.compile(r"^(?P<verb>Download(?:ing|ed))\s+from\s+(?P<repo>[\w\-]+):\s+(?P<url>\S+)(?P<meta> \(.*\))?$")


@pytest.mark.parametrize("name", FIXTURES)
def test_each_fixture_keeps_loggers_messages_and_problems(name):
    text = read_fixture(f"spring_boot/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert len(result.compressed) < len(text)
    restored = result.restored.splitlines()
    for line in text.splitlines():
        if logged := LOGGER_LINE.match(line):
            bean = re.search(r"Initializing (?:ExecutorService|Bean) '(.*?)'", logged["msg"])
            kept = f"  Init bean {bean[1]}" if bean else f"{logged['logger']} {logged['msg']}"
        elif download := DOWNLOAD.match(line):
            kept = f"{download['verb']} from {download['repo']} {download['url']}{download['meta'] or ''}"
        else:  # WARN and ERROR lines among them
            kept = line
        assert kept in restored, line
    assert "$PK" not in result.restored and "$M" not in result.restored


def test_logger_names_and_urls_become_references():
    result = compress_and_restore(read_fixture("spring_boot/spring_boot_run.log"))
    assert "Downloaded from central $P" in result.compressed
    assert "\n$PK" in result.compressed
    assert "Started ShopApplication in 2.119 seconds (process running for 2.4)\n" in result.compressed
