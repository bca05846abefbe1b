#!/usr/bin/env bash
# Makes the java_stack fixtures with Debian 12's OpenJDK 17 (package openjdk-17-jdk-headless) and
# Kotlin 1.3 (package kotlin). The sources are written under /tmp/java-shop (a fixed place, so that
# the fixtures stay the same when they are made again); each fixture is what the program printed
# on its standard error.
# Run it from anywhere: bash tests/data/java_stack/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/java-shop
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/src/com/example/shop" "$work/classes"
cd "$work"

cat > src/com/example/shop/Checkout.java <<'SRC'
package com.example.shop;

import java.io.IOException;
import java.io.UncheckedIOException;

public class Checkout {
    static void readPrices(String file) throws IOException {
        throw new IOException("cannot open " + file);
    }

    static int total(String file) {
        try {
            readPrices(file);
            return 0;
        } catch (IOException e) {
            throw new UncheckedIOException("price list unavailable", e);
        }
    }

    public static void main(String[] args) {
        try {
            total("/srv/shop/prices.csv");
        } catch (UncheckedIOException e) {
            throw new IllegalStateException("checkout failed", e);
        }
    }
}
SRC
cat > src/com/example/shop/Resources.java <<'SRC'
package com.example.shop;

public class Resources {
    static class Connection implements AutoCloseable {
        private final String name;
        Connection(String name) { this.name = name; }
        @Override
        public void close() {
            throw new IllegalStateException("cannot close " + name);
        }
    }

    public static void main(String[] args) {
        try (Connection a = new Connection("orders");
             Connection b = new Connection("stock");
             Connection c = new Connection("audit")) {
            throw new RuntimeException("transaction aborted");
        }
    }
}
SRC
cat > src/com/example/shop/Recursion.java <<'SRC'
package com.example.shop;

public class Recursion {
    static int depth(int n) {
        if (n == 0) {
            Object value = null;
            return value.hashCode();
        }
        return depth(n - 1) + 1;
    }

    public static void main(String[] args) {
        depth(24);
    }
}
SRC
cat > src/com/example/shop/Workers.java <<'SRC'
package com.example.shop;

public class Workers {
    static void drain() {
        throw new IllegalStateException("queue closed");
    }

    public static void main(String[] args) throws InterruptedException {
        for (int i = 0; i < 3; i++) {
            Thread worker = new Thread(Workers::drain, "worker");
            worker.start();
            worker.join();
        }
    }
}
SRC
cat > src/Main.kt <<'SRC'
package com.example.inventory

class StockException(message: String) : Exception(message)

fun reserve(item: String, count: Int): Int {
    if (count > 3) throw StockException("only 3 of $item left")
    return count
}

fun main() {
    listOf(1, 5).forEach { reserve("lamp", it) }
}
SRC

javac -d classes src/com/example/shop/*.java
for program in Checkout Resources Recursion Workers; do
    java -cp classes "com.example.shop.$program" 2> "$out/$(echo "$program" | tr 'A-Z' 'a-z').log"
done
kotlinc src/Main.kt -d inventory.jar 2> /dev/null
kotlin -cp inventory.jar com.example.inventory.MainKt 2> "$out/kotlin.log"
