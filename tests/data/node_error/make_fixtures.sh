#!/usr/bin/env bash
# Makes the node_error fixtures with Node.js 20 (package nodejs). The scripts are written under
# /tmp/node-shop (a fixed place, so that the paths in the fixtures stay the same when they are made
# again); each fixture is what node printed on its standard error.
# Run it from anywhere: bash tests/data/node_error/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/node-shop
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/src/services" "$work/src/routes"
cd "$work"

cat > src/services/cart.js <<'SRC'
'use strict';
function total(cart) {
  return cart.items.reduce((sum, item) => sum + item.price, 0);
}
module.exports = { total };
SRC
cat > src/routes/checkout.js <<'SRC'
'use strict';
const { total } = require('../services/cart');
function checkout(request) {
  return [request.cart].map((cart) => total(cart));
}
module.exports = { checkout };
SRC
cat > src/services/parser.js <<'SRC'
'use strict';
function parse(text) {
  return JSON.parse(text);
}
module.exports = { parse };
SRC
cat > src/services/config.js <<'SRC'
'use strict';
const { parse } = require('./parser');
function load(text) {
  return parse(text);
}
module.exports = { load };
SRC
cat > src/index.js <<'SRC'
'use strict';
const { checkout } = require('./routes/checkout');
checkout({ cart: null });
SRC
cat > src/async.js <<'SRC'
'use strict';
async function load(id) {
  await new Promise((resolve) => setTimeout(resolve, 1));
  throw new RangeError(`order ${id} is out of range`);
}
Promise.all([load(7)]);
SRC
cat > src/warning.js <<'SRC'
'use strict';
const vm = require('node:vm');
new vm.SourceTextModule('export const x = 1;');
function orderId(order) {
  return order.id;
}
setTimeout(function report() {
  console.log(orderId(undefined));
}, 5);
SRC

node src/index.js > /dev/null 2> "$out/type_error.log"
node src/async.js > /dev/null 2> "$out/unhandled_rejection.log"
node --experimental-vm-modules src/warning.js > /dev/null 2> "$out/experimental_warning.log"
node -e 'const { load } = require("./src/services/config"); [" {bad"].map(load)' > /dev/null 2> "$out/eval_syntax_error.log"
