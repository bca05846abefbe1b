#!/usr/bin/env bash
# Makes the nodejs fixtures, offline, from a small shop project written under /tmp/shopfront (a
# fixed place, so that the paths in the fixtures stay the same when they are made again): npm
# (bundled with the machine's Node.js 20), Debian 12's yarnpkg 1.22, tsc 4.8 (node-typescript),
# eslint 6.4, webpack 5.75 and jest 29.3. Each transcript starts with the command after "$ ",
# then standard output and error as printed.
#
# webpack and jest are taken from Debian's packages unpacked under /tmp/node-debs (apt-get
# download + dpkg -x), because on a machine whose Node.js is not Debian's own they cannot be
# installed (they depend on node-types-node, which only Debian's nodejs provides). A preload
# script gives them the module directories that Debian's node build records.
# pnpm_install.log and vitest_run.log are written by hand (see README.md).
# Run it from anywhere: bash tests/data/nodejs/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/shopfront
debs=/tmp/node-debs
export LC_ALL=C.UTF-8 NO_COLOR=1 FORCE_COLOR=0 CI=1
export NODE_PATH="$debs/root/usr/share/nodejs:$debs/root/usr/lib/nodejs:/usr/share/nodejs:/usr/lib/nodejs:/usr/lib/x86_64-linux-gnu/nodejs"
rm -rf "$work"
mkdir -p "$work"

transcript() {
    local file="$1"
    shift
    {
        echo "\$ $*"
        "$@" 2>&1
    } > "$out/$file"
}

# ---- webpack and jest from Debian's packages ----------------------------------------------------
if [ ! -x "$debs/root/usr/share/nodejs/jest/bin/jest.js" ]; then
    mkdir -p "$debs" && cd "$debs"
    packages=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances --no-pre-depends webpack jest | grep -E '^(node-|jest|webpack|libjs-)' | sort -u)
    missing=$(for p in $packages; do dpkg -s "$p" > /dev/null 2>&1 || echo "$p"; done)
    apt-get download $missing
    for deb in *.deb; do dpkg -x "$deb" root; done
fi
cat > "$debs/debian_node_paths.js" <<'JS'
// Debian's jest and webpack read the module directories that Debian's node build records.
const config = JSON.parse(JSON.stringify(process.config));
config.variables.node_relative_path = (process.env.NODE_PATH || '').split(':').map((p) => p.replace(/^\//, '')).join(':');
config.variables.node_prefix = '';
Object.defineProperty(process, 'config', { value: Object.freeze(config), configurable: true, enumerable: true });
JS
node_tool() { node -r "$debs/debian_node_paths.js" "$debs/root/usr/share/nodejs/$1" "${@:2}"; }
webpack() { node_tool webpack-cli/bin/cli.js "$@"; }
jest() { node_tool jest/bin/jest.js "$@"; }

# tsc from Debian's package unpacked beside them where it is not installed.
if ! command -v tsc > /dev/null; then
    [ -f "$debs/root/usr/share/nodejs/typescript/bin/tsc" ] ||
        (mkdir -p "$debs" && cd "$debs" && apt-get download node-typescript && dpkg -x node-typescript_*.deb root)
    tsc() { node "$debs/root/usr/share/nodejs/typescript/bin/tsc" "$@"; }
fi

# ---- local packages and their installs ----------------------------------------------------------
mkdir -p "$work/libs/money" "$work/libs/cart" "$work/libs/theme" "$work/app"
cd "$work"
echo '{"name":"money","version":"1.2.0","license":"MIT","funding":"https://example.com/fund","main":"index.js"}' > libs/money/package.json
echo 'module.exports = (cents) => (cents / 100).toFixed(2);' > libs/money/index.js
echo '{"name":"cart","version":"0.4.1","license":"MIT","main":"index.js","scripts":{"postinstall":"node -e \"console.log('"'"'cart ready'"'"')\""}}' > libs/cart/package.json
echo 'module.exports = [];' > libs/cart/index.js
echo '{"name":"theme","version":"2.0.0","license":"MIT","funding":"https://example.com/theme","main":"index.js"}' > libs/theme/package.json
echo 'module.exports = {};' > libs/theme/index.js
echo '{"name":"shopfront","version":"1.0.0","dependencies":{"money":"file:../libs/money","cart":"file:../libs/cart","theme":"file:../libs/theme"}}' > app/package.json
cd app
transcript npm_install.log npm install --offline --no-color --foreground-scripts
rm -rf node_modules package-lock.json
transcript yarn_install.log yarnpkg install --offline --no-progress

# ---- TypeScript (pretty output, colours and all) ------------------------------------------------
mkdir -p "$work/web/src" && cd "$work/web"
echo '{"compilerOptions":{"strict":true,"target":"es2019","module":"commonjs","noEmit":true},"include":["src"]}' > tsconfig.json
cat > src/cart.ts <<'SRC'
export interface Item { sku: string; cents: number }

export function total(items: Item[]): number {
  return items.reduce((sum, item) => sum + item.price, 0);
}

export function label(item: Item): string {
  const count: number = item.sku;
  return `${item.sku} x${count}`;
}
SRC
cat > src/checkout.ts <<'SRC'
import { total, Item } from "./cart";

const items: Item[] = [{ sku: "A-1", cents: "250" }];
export const due = total(items, true);
export const tax = totl(items) * 0.2;
SRC
transcript tsc_pretty.log tsc -p . --pretty

# A run whose first diagnostic carries an elaborated message and related information (the place
# that declares the expected type), then two more: "Found 3 errors in 2 files."
mkdir -p "$work/orders/src" && cd "$work/orders"
cp "$work/web/tsconfig.json" .
cat > src/cart.ts <<'SRC'
export interface Item { sku: string; cents: number }
export interface Order { items: Item[] }

export const order: Order = { items: [{ sku: "A-1", cents: "250" }].map((item) => item) };

export function total(items: Item[]): number {
  return items.reduce((sum, item) => sum + item.price, 0);
}
SRC
cat > src/checkout.ts <<'SRC'
import { total, order } from "./cart";

export const due = total(order.items, true);
SRC
transcript tsc_related.log tsc -p . --pretty

# ---- ESLint (stylish) ---------------------------------------------------------------------------
mkdir -p "$work/site/src" && cd "$work/site"
echo '{"root":true,"extends":"eslint:recommended","env":{"node":true,"es6":true},"parserOptions":{"ecmaVersion":2018},"rules":{"eqeqeq":"warn","no-console":"warn"}}' > .eslintrc.json
cat > src/cart.js <<'SRC'
const money = require("money");

function total(items) {
  let sum = 0;
  for (const item of items) sum += item.cents;
  return sum;
}

function label(item, unused) {
  if (item.count == 1) return item.sku;
  return item.sku + " x" + item.count;
}

module.exports = { total, lable };
SRC
cat > src/checkout.js <<'SRC'
const { total } = require("./cart");

function checkout(cart, user) {
  const tax = 0.2;
  if (cart.items.length == 0) console.log("empty cart");
  const due = total(cart.items) * (1 + rate);
  return format(due);
}

function refund(order) {
  const reason = order.reason;
  return undefinedHelper(order);
}
SRC
transcript eslint_stylish.log eslint src

# ---- webpack ------------------------------------------------------------------------------------
mkdir -p "$work/bundle/src" && cd "$work/bundle"
echo 'module.exports = { mode: "development", devtool: "source-map", entry: "./src/index.js", output: { filename: "[name].[contenthash].js", path: __dirname + "/dist", clean: true } };' > webpack.config.js
echo 'export const total = (items) => items.reduce((sum, item) => sum + item.cents, 0);' > src/cart.js
echo 'export function render(cents) { console.log(`due: ${(cents / 100).toFixed(2)}`); }' > src/view.js
for f in a b c d e f; do echo "export const $f = (x) => x + \"$f\";" > "src/$f.js"; done
cat > src/index.js <<'SRC'
import { total } from "./cart";
import { render } from "./view";
import { a } from "./a"; import { b } from "./b"; import { c } from "./c";
import("./d").then((m) => m.d(1)); import("./e").then((m) => m.e(2)); import("./f").then((m) => m.f(3));
render(total([{ cents: 250 }, { cents: 199 }]) + a(1) + b(2) + c(3));
SRC
transcript webpack_build.log webpack --no-color
echo 'import { tax } from "./tax";' >> src/view.js
transcript webpack_error.log webpack --no-color

# ---- Jest: a passing and a failing run ----------------------------------------------------------
mkdir -p "$work/tests/__tests__" && cd "$work/tests"
echo '{"name":"shop-tests","version":"1.0.0","license":"MIT","jest":{"testEnvironment":"node"}}' > package.json
cat > cart.js <<'SRC'
exports.total = (items) => items.reduce((sum, item) => sum + item.cents, 0);
exports.discount = (cents, percent) => Math.round(cents * (1 - percent / 100));
SRC
cat > __tests__/cart.test.js <<'SRC'
const { total } = require("../cart");
test("sums the cents of every item", () => { expect(total([{ cents: 250 }, { cents: 199 }])).toBe(449); });
test("an empty cart costs nothing", () => { expect(total([])).toBe(0); });
SRC
cat > __tests__/discount.test.js <<'SRC'
const { discount } = require("../cart");
test("takes ten percent off", () => { expect(discount(1000, 10)).toBe(900); });
test("rounds ten percent off 995 to 896", () => { expect(discount(995, 10)).toBe(896); });
SRC
transcript jest_pass.log jest --ci
cat > __tests__/discount.test.js <<'SRC'
const { discount } = require("../cart");
test("takes ten percent off", () => { expect(discount(1000, 10)).toBe(900); });
test("rounds half a cent up", () => { expect(discount(999, 10)).toBe(900); });
SRC
transcript jest_fail.log jest --ci
