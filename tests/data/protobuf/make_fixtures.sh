#!/bin/sh
# Writes the protoc fixtures of this folder: each file is the command line, written after "$ ",
# and what protoc printed (standard output and error), run in a temporary directory on the
# .proto files below.
#   syntax_error.txt      a missing ";"
#   unused_import.txt     an import nothing uses (a warning)
#   errors_and_warning.txt  eight files in one run: seven unused imports and two undefined types
#   cpp_out.txt           a successful --cpp_out run (protoc prints nothing)
#   descriptor_set.txt    --descriptor_set_out with --include_imports (prints nothing)
#   version.txt           --version
# Run on Debian 12 with protobuf-compiler installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/protofixture.XXXXXX)
cd "$work"
mkdir out

cat > money.proto <<'PROTO'
syntax = "proto3";
package shop;
message Money {
  int64 units = 1;
  int32 nanos = 2;
}
PROTO
cat > order.proto <<'PROTO'
syntax = "proto3";
package shop;
import "money.proto";
message Order {
  int64 id = 1;
  Money total = 2;
}
PROTO
cat > syntax.proto <<'PROTO'
syntax = "proto3";
package shop;
message Customer {
  int64 id = 1
  string name = 2;
}
PROTO
for part in item shelf aisle store region supplier carrier; do
    cat > "$part.proto" <<PROTO
syntax = "proto3";
package shop;
import "money.proto";
message Shop$part {
  string name = 1;
}
PROTO
done
cat > invoice.proto <<'PROTO'
syntax = "proto3";
package shop;
message Invoice {
  Customer customer = 1;
  repeated Line lines = 2;
}
PROTO

run() {
    fixture=$1
    shift
    { echo "\$ $*"; "$@" 2>&1 || true; } > "$here/$fixture"
}
run syntax_error.txt protoc --cpp_out=out syntax.proto
run unused_import.txt protoc --cpp_out=out item.proto
run errors_and_warning.txt protoc --cpp_out=out item.proto shelf.proto aisle.proto store.proto region.proto \
    supplier.proto carrier.proto invoice.proto
run cpp_out.txt protoc --cpp_out=out money.proto order.proto
run descriptor_set.txt protoc --include_imports --descriptor_set_out=out/shop.pb order.proto
run version.txt protoc --version
cd /
rm -rf "$work"
