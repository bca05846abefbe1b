#!/usr/bin/env bash
# Makes the privacy plugin's fixture: the log of a small make and gcc build whose recipes
# echo obviously fake credentials, as careless build scripts do. Run once by hand; the tests
# only read the file it writes. None of the values is a real secret.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
for name in parser lexer codegen runtime optimizer linker loader emitter; do
    printf '#include <stdio.h>\nint %s_run(int v) { int unused; return v + 1; }\n' "$name" > "$work/src/$name.c"
done
printf 'int parser_run(int);\nint main(void) { return parser_run(0); }\n' > "$work/src/main.c"
cat > "$work/Makefile" <<'MK'
OBJS = src/parser.o src/lexer.o src/codegen.o src/runtime.o src/optimizer.o src/linker.o src/loader.o src/emitter.o src/main.o
app: $(OBJS)
	@echo "deploy: using GITHUB_TOKEN=ghp_FAKEfake0000FAKEfake1111FAKEfake2222"
	@echo "deploy: AWS_ACCESS_KEY_ID=AKIAFAKEFAKEFAKE0000"
	@echo "deploy: aws_secret_access_key = FAKEfakeFAKEfakeFAKEfakeFAKEfake0000"
	@echo "deploy: DATABASE_URL=postgres://builder:fakepass@db.example.test/app"
	@echo "deploy: curl -H 'Authorization: Bearer eyJhbGciOiJub25lIn0.eyJzdWIiOiJmYWtlIn0.ZmFrZXNpZ25hdHVyZQ'"
	gcc -Wall -Wextra -o $@ $(OBJS)
src/%.o: src/%.c
	gcc -Wall -Wextra -O2 -DBUILD_API_TOKEN=fake-token-0000 -c $< -o $@
MK
(cd "$work" && make 2>&1 | sed "s|$work|/tmp/build|g") > "$here/build_log_with_secrets.log"
