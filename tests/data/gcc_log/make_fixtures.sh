#!/usr/bin/env bash
# Makes the gcc_log fixtures from Debian 12's tools: gcc 12, clang 14, make 4.3, cmake 3.25,
# ninja 1.11, ctest and binutils 2.40 (packages gcc g++ clang make cmake ninja-build binutils).
# A small C/C++ project is written under /tmp/widget-engine (a fixed place, so that the paths in
# the fixtures stay the same when they are made again) and built with warnings and errors; a
# second one, under /tmp/widget-legend, gives the logs whose lines name paths after other words.
# Run it from anywhere: bash tests/data/gcc_log/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/widget-engine
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/src/core" "$work/src/net" "$work/src/util" "$work/include/widget" "$work/tests"
cd "$work"

# ---- sources -----------------------------------------------------------------------------------
cat > include/widget/parser.h <<'SRC'
#pragma once
int parse_header(const char *text, int length);
int parse_body(const char *text, int length);
int parse_footer(const char *text, int length);
int parse_all(const char *text, int length);
SRC
cat > src/core/parser.c <<'SRC'
#include <stdio.h>
#include "widget/parser.h"

int parse_header(const char *text, int length) {
    int tmp;
    for (int i = 0; i < length; ++i) printf("%d", text[i]);
    return 0;
}

int parse_body(const char *text, int length) {
    int tmp;
    unsigned count = 0;
    for (int i = 0; i < count; ++i) count += text[i];
    return length;
}

int parse_footer(const char *text, int length) {
    int tmp;
    return text[0] + length;
}

int parse_all(const char *text, int length) {
    int tmp;
    long total = 0;
    printf("%d\n", total);
    return parse_header(text, length) + parse_body(text, length) + parse_footer(text, length);
}

int parse_trailer(const char *text, int length) {
    int tmp;
    return text[length - 1];
}
SRC
cat > src/core/render.cpp <<'SRC'
#include <string>

template <typename T>
T twice(T value) {
    return value.twice();
}

int render(int x) {
    std::string unused;
    return twice(x);
}
SRC
cat > src/net/socket.c <<'SRC'
#include "widget/net_config.h"

int open_socket(int port) { return port; }
SRC
cat > src/net/buffer.c <<'SRC'
int buffer_size(int n) {
    int spare;
    return n * 2;
}
SRC
cat > src/util/strings.c <<'SRC'
int string_length(const char *text, int limit) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}
SRC
cat > src/main.c <<'SRC'
#include "widget/parser.h"
int start_engine(void);
int main(void) { return parse_all("x", 1) + start_engine(); }
SRC
cat > tests/unit_ok.c <<'SRC'
int main(void) { return 0; }
SRC
cat > tests/unit_fail.c <<'SRC'
#include <stdio.h>
int main(void) { printf("expected 2, got 3\n"); return 1; }
SRC

# ---- compiler diagnostics ----------------------------------------------------------------------
flags="-Wall -Wextra -fdiagnostics-color=never -Iinclude"
{ echo "gcc $flags -c src/core/parser.c -o parser.o"; gcc $flags -c src/core/parser.c -o parser.o; } > "$out/gcc_warnings.log" 2>&1
{ echo "g++ $flags -c src/core/render.cpp -o render.o"; g++ $flags -c src/core/render.cpp -o render.o; } > "$out/gcc_template_error.log" 2>&1
{ echo "gcc $flags -c src/net/socket.c -o socket.o"; gcc $flags -c src/net/socket.c -o socket.o; } > "$out/gcc_missing_header.log" 2>&1
cflags="-Wall -Wextra -fno-color-diagnostics -Iinclude"
{ echo "clang $cflags -c src/core/parser.c -o parser.o"; clang $cflags -c src/core/parser.c -o parser.o
  echo "clang++ $cflags -c src/core/render.cpp -o render.o"; clang++ $cflags -c src/core/render.cpp -o render.o
  echo "clang $cflags -c src/net/socket.c -o socket.o"; clang $cflags -c src/net/socket.c -o socket.o
} > "$out/clang_diagnostics.log" 2>&1

# ---- the linker --------------------------------------------------------------------------------
gcc $flags -c src/core/parser.c -o parser.o 2>/dev/null
gcc $flags -c src/main.c -o main.o
{ echo "gcc main.o parser.o -o widget"; gcc main.o parser.o -o widget
  echo "clang main.o parser.o -o widget"; clang main.o parser.o -o widget; } > "$out/ld_undefined.log" 2>&1

# ---- make (recursive, -k -j4, V=1, -w) ---------------------------------------------------------
cat > Makefile <<'SRC'
SUBDIRS = src/util src/net
all:
	for d in $(SUBDIRS); do $(MAKE) -C $$d; done
SRC
for d in src/util src/net; do
cat > "$d/Makefile" <<'SRC'
CC = gcc
CFLAGS = -Wall -Wextra -O2 -fdiagnostics-color=never -I/tmp/widget-engine/include -I../../include
Q = $(if $(V),,@)
SOURCES = $(wildcard *.c)
all: $(SOURCES:.c=.o)
%.o: %.c
	$(Q)$(CC) $(CFLAGS) -c $< -o $@
SRC
done
{ echo "make -k -j4 V=1 -w"; make -k -j4 V=1 -w; } > "$out/make_k_j4.log" 2>&1
rm -f src/util/*.o src/net/*.o

# ---- cmake, ninja and ctest --------------------------------------------------------------------
cat > CMakeLists.txt <<'SRC'
cmake_minimum_required(VERSION 3.20)
project(widget_engine C)
add_compile_options(-Wall -Wextra -fdiagnostics-color=never)
include_directories(include)
add_library(widget_core STATIC src/util/strings.c src/net/buffer.c)
add_executable(unit_ok tests/unit_ok.c)
add_executable(unit_fail tests/unit_fail.c)
enable_testing()
add_test(NAME unit_ok COMMAND unit_ok)
add_test(NAME unit_fail COMMAND unit_fail)
SRC
{ echo "cmake -G Ninja -S . -B build"; cmake -G Ninja -S . -B build; } > "$out/cmake_configure.log" 2>&1
# The same configure step as an editor's build panel shows it: every line behind "[cmake] ".
{ echo "cmake -G Ninja -S . -B build-editor"; cmake -G Ninja -S . -B build-editor 2>&1 | sed 's/^/[cmake] /'; } \
    > "$out/cmake_configure_editor.log"
{ echo "ninja -C build"; ninja -C build; } > "$out/ninja_build.log" 2>&1
{ echo "ctest --test-dir build"; ctest --test-dir build; } > "$out/ctest.log" 2>&1

# ---- binutils on a tiny C program --------------------------------------------------------------
mkdir -p bin && cd bin
cat > tiny.c <<'SRC'
#include <stdio.h>
static int calls;
int counter = 3;
__attribute__((noinline)) static int bump(int x) { return x + ++calls; }
int tiny_main(void) { printf("%d\n", bump(counter)); return 0; }
SRC
cat > extra.c <<'SRC'
int extra(int x) { return x * 2; }
SRC
cat > more.c <<'SRC'
const char *more_name(void) { return "more"; }
SRC
members="tiny.o extra.o more.o"
for name in widget_parser widget_buffer widget_socket; do
  echo "int ${name}_version(void) { return 1; }" > "$name.c"
  gcc -O1 -c "$name.c" -o "$name.o"
  members="$members $name.o"
done
gcc -O1 -c tiny.c -o tiny.o
gcc -O1 -c extra.c -o extra.o
gcc -O1 -c more.c -o more.o
objdump -d tiny.o > "$out/objdump_d.log"
objdump -r tiny.o > "$out/objdump_r.log"
objdump -t tiny.o > "$out/objdump_t.log"
objdump -h tiny.o > "$out/objdump_h.log"
# Instructions of ten bytes, which objdump prints over two lines: the second holds the rest of the
# bytes alone, under the next address.
cat > wide.c <<'SRC'
long ledger_total;
int ledger_limit;
void reset_ledger(void) {
    ledger_limit = 0x12345678;
    ledger_total = 0x1122334455667788L;
}
SRC
gcc -O1 -c wide.c -o wide.o
objdump -d wide.o > "$out/objdump_d_wide.log"
readelf -S -W tiny.o > "$out/readelf_S_W.log"
readelf -r tiny.o > "$out/readelf_r.log"
nm tiny.o > "$out/nm.log"
size tiny.o extra.o more.o > "$out/size.log"
{ echo "ar rcsv libtiny.a $members"; ar rcsv libtiny.a $members; } > "$out/ar_rcsv.log" 2>&1
ar t libtiny.a > "$out/ar_t.log"

# ==== Lines that name paths after other words ====================================================
# "-- Looking for sys/...", "  CC       util/...", "In file included from src/window.c:1:":
# a second small project under /tmp/widget-legend.
work=/tmp/widget-legend
rm -rf "$work"
mkdir -p "$work/lib/util" "$work/lib/net" "$work/src"
cd "$work"

# ---- sources -----------------------------------------------------------------------------------
util="strings numbers buffers queues hashes clocks arenas"
net="socket address"
for name in $util; do
  printf 'int %s_size(const char *text) {\n    int unused;\n    return text[0];\n}\n' "$name" > "lib/util/$name.c"
done
for name in $net; do
  printf 'int %s_open(int port) { return port; }\n' "$name" > "lib/net/$name.c"
done
sources=""
for name in $util; do sources="$sources lib/util/$name.c"; done
for name in $net; do sources="$sources lib/net/$name.c"; done
# The CMake build takes the first three of lib/util and those of lib/net.
cmake_sources="$(echo $sources | cut -d' ' -f1-3,8-)"

# ---- cmake with include checks, then its make build --------------------------------------------
cat > CMakeLists.txt <<SRC
cmake_minimum_required(VERSION 3.20)
project(widget_legend C)
include(CheckIncludeFile)
foreach(header sys/types.h sys/stat.h sys/socket.h sys/time.h sys/mman.h sys/epoll.h sys/ioctl.h)
  string(MAKE_C_IDENTIFIER "HAVE_\${header}" var)
  check_include_file(\${header} \${var})
endforeach()
add_compile_options(-Wall -Wextra -fdiagnostics-color=never)
add_library(widget STATIC $cmake_sources)
SRC
{ echo "cmake -S . -B build"; cmake -S . -B build; echo "cmake --build build"; cmake --build build; } \
    > "$out/cmake_include_checks.log" 2>&1

# ---- make with automake-style silent rules -----------------------------------------------------
# A recursive build as automake writes it ("Making all in lib"); the rules print what automake's
# silent rules print: the tool, padded, and the target.
objects=""
for source in $sources; do objects="$objects ${source#lib/}"; done
objects="${objects//.c/.o}"
cat > Makefile <<'SRC'
all:
	@echo "Making all in lib"; $(MAKE) -C lib
SRC
cat > lib/Makefile <<SRC
CC = gcc
CFLAGS = -Wall -Wextra -O2 -fdiagnostics-color=never
OBJECTS =$objects
all: libwidget.a
%.o: %.c
	@echo "  CC      " \$@; \$(CC) \$(CFLAGS) -c \$< -o \$@
libwidget.a: \$(OBJECTS)
	@echo "  AR      " \$@; ar rcs \$@ \$(OBJECTS)
SRC
{ echo "make"; make; } > "$out/make_silent_rules.log" 2>&1

# ---- gcc: an error inside a header that two sources include -------------------------------------
mkdir -p include/widget
cat > include/widget/config.h <<'SRC'
#pragma once
struct widget_config {
    int width;
    int height;
}
SRC
cat > include/widget/types.h <<'SRC'
#pragma once
#include "widget/config.h"
typedef struct widget_config widget_config_t;
SRC
for name in window button; do
  printf '#include "widget/types.h"\nint %s_width(widget_config_t *c) { return c->width; }\n' "$name" > "src/$name.c"
done
flags="-Wall -Wextra -fdiagnostics-color=never -I$work/include"
{ echo "gcc $flags -c src/window.c src/button.c"; gcc $flags -c src/window.c src/button.c; } \
    > "$out/gcc_include_chain.log" 2>&1

# ==== A terminal transcript of nm, size, ar and ldd =============================================
# A library of forty small members under /tmp/widget-shapes, looked at as a user does in a shell:
# each command after "$ ", then what it printed.
work=/tmp/widget-shapes
rm -rf "$work"
mkdir -p "$work/src" "$work/build"
cd "$work"
shapes=""
for i in $(seq -w 1 40); do
  name="shape$i"
  shapes="$shapes $name"
  cat > "src/$name.c" <<SRC
#include <math.h>
static double ${name}_scale = 1.5;
static int ${name}_calls;
double ${name}_area(double r) { ++${name}_calls; return M_PI * r * r * ${name}_scale; }
double ${name}_perimeter(double r) { ++${name}_calls; return 2.0 * M_PI * r; }
int ${name}_count(void) { return ${name}_calls; }
SRC
  gcc -O1 -c "src/$name.c" -o "build/$name.o"
done
printf '#include <stdio.h>\ndouble shape01_area(double r);\nint main(void) { printf("%%f\\n", shape01_area(2.0)); return 0; }\n' > src/main.c
objects=""
for name in $shapes; do objects="$objects build/$name.o"; done
ar rcs build/libshapes.a $objects
gcc -O1 src/main.c build/libshapes.a -lm -o build/shapes
gcc -O1 -shared -fPIC src/shape*.c -Wl,--no-as-needed -lm -o build/libshapes.so
{ echo "\$ nm build/libshapes.a"; nm build/libshapes.a
  echo "\$ size build/shape0*.o"; size build/shape0*.o
  echo "\$ ar tv build/libshapes.a"; ar tv build/libshapes.a
  echo "\$ ldd build/shapes build/libshapes.so"; ldd build/shapes build/libshapes.so
} > "$out/binutils_transcript.log" 2>&1

# ==== Sources named after the severity words =====================================================
# errors.c, warnings.c and notes.c, each compiled in its directory so that every diagnostic opens
# with the file's name ("errors.c:4:14: warning: ..."), under /tmp/widget-severity.
work=/tmp/widget-severity
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cat > errors.c <<'SRC'
#include <stdio.h>
int report_errors(int count) {
    int unused;
    printf("%d\n", (long)count);
    return count;
}
SRC
cat > warnings.c <<'SRC'
int count_warnings(unsigned total, int seen) {
    int spare;
    return seen < total;
}
SRC
cat > notes.c <<'SRC'
int write_notes(const char *text) {
    int length;
    return text[0];
}
SRC
flags="-Wall -Wextra -fdiagnostics-color=never"
for name in errors warnings notes; do
  echo "gcc $flags -c $name.c -o $name.o"; gcc $flags -c "$name.c" -o "$name.o"
done > "$out/gcc_severity_file_names.log" 2>&1
