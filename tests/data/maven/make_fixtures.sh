#!/usr/bin/env bash
# Makes the maven fixtures with Debian 12's maven 3.8.7 on openjdk 17, offline, with the plugins
# Debian packages in /usr/share/maven-repo (packages maven openjdk-17-jdk-headless
# libmaven-compiler-plugin-java libmaven-resources-plugin-java libmaven-jar-plugin-java
# libsurefire-java junit4), and plain javac 17.
# A small project is written under /tmp/shop (a fixed place, so that the paths in the
# fixtures stay the same when they are made again). Each transcript starts with the command
# after "$ ". The launcher's bare colour resets ("ESC[0m") are removed; nothing else is changed.
# Run it from anywhere: bash tests/data/maven/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/shop
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/src/main/java/org/acme/shop" "$work/src/test/java/org/acme/shop"
cd "$work"

cat > pom.xml <<'POM'
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>org.acme</groupId>
  <artifactId>shop-core</artifactId>
  <version>1.0.0</version>
  <properties>
    <maven.compiler.source>17</maven.compiler.source>
    <maven.compiler.target>17</maven.compiler.target>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <dependencies>
    <dependency><groupId>junit</groupId><artifactId>junit</artifactId><version>4.x</version><scope>test</scope></dependency>
  </dependencies>
  <build>
    <plugins>
      <plugin><groupId>org.apache.maven.plugins</groupId><artifactId>maven-resources-plugin</artifactId><version>3.3.0</version></plugin>
      <plugin><groupId>org.apache.maven.plugins</groupId><artifactId>maven-compiler-plugin</artifactId><version>3.10.1</version>
        <configuration><compilerArgs><arg>-Xlint:all</arg></compilerArgs><showWarnings>true</showWarnings></configuration></plugin>
      <plugin><groupId>org.apache.maven.plugins</groupId><artifactId>maven-surefire-plugin</artifactId><version>2.22.3</version></plugin>
    </plugins>
  </build>
</project>
POM

cart_ok() {
cat > src/main/java/org/acme/shop/Cart.java <<'SRC'
package org.acme.shop;

import java.util.ArrayList;
import java.util.List;

public class Cart {
    private final List<String> items = new ArrayList<>();

    public void add(String item) {
        items.add(item);
    }

    public int size() {
        return items.size();
    }

    public int total(int price) {
        return size() * price;
    }
}
SRC
}

# A second class beside the cart, so that a compile takes two source files.
item() {
cat > src/main/java/org/acme/shop/Item.java <<'SRC'
package org.acme.shop;

public class Item {
    public String sku;
    public int cents;
}
SRC
}

# Raw types: three javac warnings, two of them with an explanation line.
cart_raw() {
    cart_ok
    sed -i 's/List<String> items = new ArrayList<>()/List items = new ArrayList()/' src/main/java/org/acme/shop/Cart.java
}

# A missing class and an undefined variable: javac errors with "symbol:" and "location:" lines.
cart_broken() {
    cart_ok
    sed -i 's/return size() \* price;/Discount d = new Discount();\n        return size() * price * rate;/' \
        src/main/java/org/acme/shop/Cart.java
}

# An undefined variable alone.
cart_typo() {
    cart_ok
    sed -i 's/return size() \* price;/return size() * prise;/' src/main/java/org/acme/shop/Cart.java
}

tests() {
cat > src/test/java/org/acme/shop/CartTest.java <<SRC
package org.acme.shop;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

public class CartTest {
    @Test
    public void addsItems() {
        Cart cart = new Cart();
        cart.add("apple");
        assertEquals(1, cart.size());
    }

    @Test
    public void totalsPrices() {
        Cart cart = new Cart();
        cart.add("apple");
        cart.add("pear");
        assertEquals($1, cart.total(2));
    }

    @Test
    public void emptyCart() {
        assertEquals(0, new Cart().size());
    }
}
SRC
}

# Runs maven offline with Debian's repository and writes the transcript to $1.
mvn_run() {
    local file="$1"
    shift
    rm -rf target
    {
        echo "\$ mvn $*"
        mvn -o -B -Dmaven.repo.local=/usr/share/maven-repo "$@" 2>&1 | sed 's/\x1b\[0m//g'
    } > "$out/$file"
}

cart_ok; tests 4
mvn_run build_success.log test
cart_raw; tests 5
mvn_run test_failure.log test
cart_broken; tests 4
mvn_run compile_errors.log compile
cart_typo
mvn_run compile_error_short.log compile

# A failed compile of two source files, one of them returning a text for a number: javac's
# "1 error" under "COMPILATION ERROR". Made against the plugins of the user's local Maven cache
# (~/.m2: maven-resources-plugin 3.3.1 and maven-compiler-plugin 3.11.0), on a machine without
# Debian's plugin packages; the test dependency, which a compile does not need, is left out.
cart_ok; item
sed -i 's/return size() \* price;/return "free";/' src/main/java/org/acme/shop/Cart.java
sed -i -e 's/maven-resources-plugin<\/artifactId><version>3.3.0/maven-resources-plugin<\/artifactId><version>3.3.1/' \
    -e 's/maven-compiler-plugin<\/artifactId><version>3.10.1/maven-compiler-plugin<\/artifactId><version>3.11.0/' \
    -e '/<dependencies>/,/<\/dependencies>/d' pom.xml
rm -rf target
{
    echo "\$ mvn compile"
    mvn -o -B compile 2>&1 | sed 's/\x1b\[0m//g'
} > "$out/compile_error_two_files.log"
rm src/main/java/org/acme/shop/Item.java

# Plain javac, outside maven.
cart_raw
{
    echo "\$ javac -Xlint:all -d /tmp/shop/classes src/main/java/org/acme/shop/Cart.java"
    javac -Xlint:all -d /tmp/shop/classes src/main/java/org/acme/shop/Cart.java 2>&1
} > "$out/javac_warnings.log"
cart_broken
{
    echo "\$ javac -d /tmp/shop/classes src/main/java/org/acme/shop/Cart.java"
    javac -d /tmp/shop/classes src/main/java/org/acme/shop/Cart.java 2>&1
} > "$out/javac_errors.log"
