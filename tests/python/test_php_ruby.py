"""PHP and Ruby errors end to end: the interpreter and rake output of tests/data/php_ruby passes
whole, and the framework error pages lose their HTML and keep their messages."""
import re

import pytest

from support import compress_and_restore, fixture_files, read_fixture

LOGS = [path.name for path in fixture_files("php_ruby") if path.suffix == ".log"]
PAGES = [path.name for path in fixture_files("php_ruby") if path.suffix == ".html"]
PHP_HTML_ERRORS = [name for name in PAGES if name.startswith("php_html_")]


@pytest.mark.parametrize("name", LOGS)
def test_error_output_comes_back_whole(name):
    text = read_fixture(f"php_ruby/{name}")
    assert len(text) < 2048  # dispatched whole
    assert compress_and_restore(text).restored == text


@pytest.mark.parametrize(
    "name, messages",
    [
        ("laravel_whoops.html", ["Whoops! There was an error.", "Undefined variable $order",
                                 "/var/www/shop/app/Http/Controllers/OrderController.php:42"]),
        ("symfony_exception.html", ["Doctrine\\DBAL\\Exception\\ConnectionException",
                                    "An exception occurred in the driver: SQLSTATE[HY000] [2002] Connection refused"]),
        ("rails_template_error.html", ["ActionView::Template::Error", "undefined method `total&#39; for nil:NilClass",
                                       "app/controllers/orders_controller.rb:12:in `show&#39;"]),
    ],
)
def test_error_pages_lose_their_tags_and_keep_their_messages(name, messages):
    text = read_fixture(f"php_ruby/{name}")
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    assert "<div" not in result.restored and "</" not in result.restored
    assert len(result.compressed) < len(text)
    for message in messages:
        assert message in result.restored, message


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["LF", "CRLF"])
@pytest.mark.parametrize("name", PHP_HTML_ERRORS)
def test_php_errors_in_their_html_form_come_back_readable(name, line_end):
    text = read_fixture(f"php_ruby/{name}").replace("\n", line_end)
    assert len(text) < 2048  # dispatched whole
    result = compress_and_restore(text)
    # The message, its place and its stack trace, without "<br />" and "<b>"; line ends as LF.
    assert result.restored == re.sub(r"<[^>]*>", "", text).replace("\r\n", "\n")
    assert "Fatal error:  " in result.restored or "Warning:  " in result.restored
