#!/usr/bin/env bash
# Makes the php_ruby fixtures of PHP 8.2 (package php-cli, with php-xdebug 3.2 for the stack trace
# of a fatal error), Ruby 3.1 (package ruby) and rake 13 (package rake). The scripts are written
# under /tmp/php-shop and /tmp/rb-shop (fixed places, so that the paths in the fixtures stay the
# same when they are made again); each .log fixture is what the tool printed on its standard
# error, each php_html_*.html fixture what PHP printed on its standard output in its HTML form.
# The other HTML error pages of this folder are written by hand (see README.md).
# Run it from anywhere: bash tests/data/php_ruby/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf /tmp/php-shop /tmp/rb-shop
mkdir -p /tmp/php-shop/src /tmp/rb-shop/lib

cd /tmp/php-shop
cat > src/Cart.php <<'SRC'
<?php
function cart_total(array $items) {
    return array_sum(array_map(fn($item) => price_of($item), $items));
}
SRC
cat > src/Report.php <<'SRC'
<?php
function report_rows(int $depth) {
    $rows = [str_repeat('row ', 200000)];
    return $depth > 0 ? array_merge($rows, report_rows($depth - 1)) : $rows;
}
SRC
cat > checkout.php <<'SRC'
<?php
require __DIR__ . '/src/Cart.php';
echo cart_total(['lamp', 'desk']);
SRC
cat > report.php <<'SRC'
<?php
require __DIR__ . '/src/Report.php';
ini_set('memory_limit', '8M');
report_rows(20);
SRC
# The log format of the command-line interpreter: every message on standard error after "PHP ".
php=(php -n -d log_errors=1 -d display_errors=0 -d html_errors=0)
"${php[@]}" checkout.php 2> "$out/php_uncaught_error.log"
"${php[@]}" -d zend_extension=xdebug.so -d xdebug.mode=develop report.php 2> "$out/php_fatal_stack_trace.log"

# The same errors as a web server sends them to the browser: display_errors with html_errors,
# on standard output, each message wrapped in "<br />" and "<b>" tags.
cat > config.php <<'SRC'
<?php
$config = file_get_contents(__DIR__ . '/config/shop.ini');
echo "config: ", strlen($config), " bytes\n";
SRC
web=(php -n -d display_errors=1 -d html_errors=1 -d log_errors=0)
"${web[@]}" checkout.php > "$out/php_html_uncaught_error.html"
"${web[@]}" report.php > "$out/php_html_memory_limit.html"
"${web[@]}" config.php > "$out/php_html_warning.html"

cd /tmp/rb-shop
cat > lib/cart.rb <<'SRC'
class Cart
  def initialize(items)
    @items = items
  end

  def total
    @items.sum { |item| item.fetch(:price) }
  end
end
SRC
cat > checkout.rb <<'SRC'
require_relative 'lib/cart'

puts Cart.new([{ price: 3 }, { cost: 4 }]).total
SRC
cat > main.rb <<'SRC'
discount = nil
puts 100 - discount * 2
SRC
cat > Rakefile <<'SRC'
require_relative 'lib/cart'

task default: :report

task :report do
  total = Cart.new([{ price: 3 }]).total
  raise "report for #{total} items has no template"
end
SRC
ruby checkout.rb 2> "$out/ruby_key_error.log"
ruby main.rb 2> "$out/ruby_main_error.log"
rake 2> "$out/rake_aborted.log"
