#!/usr/bin/env bash
# Makes the gradle fixtures with Debian 12's gradle 4.4.1 on openjdk 17 (packages gradle
# openjdk-17-jdk-headless junit4), offline, plain console; junit is Debian's jar in
# /usr/share/java. A small Java project is written under /tmp/payroll (a fixed place, so
# that the paths in the fixtures stay the same when they are made again). Each transcript
# starts with the command after "$ ", then standard output and error as printed. The Android
# logs of this folder are written by hand (see README.md).
# Run it from anywhere: bash tests/data/android_gradle/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/payroll
export LC_ALL=C
export PATH=/usr/bin:/bin
export GRADLE_USER_HOME="$work/.gradle"
rm -rf "$work"
mkdir -p "$work/src/main/java/payroll" "$work/src/test/java/payroll"
cd "$work"

cat > settings.gradle <<'SRC'
rootProject.name = 'payroll'
SRC
cat > build.gradle <<'SRC'
apply plugin: 'java'
sourceCompatibility = 1.8
targetCompatibility = 1.8
dependencies { testCompile files('/usr/share/java/junit4.jar', '/usr/share/java/hamcrest-core.jar') }
SRC
cat > src/main/java/payroll/Salary.java <<'SRC'
package payroll;

public class Salary {
    public int monthly(int yearly) {
        return yearly / 12;
    }
}
SRC
cat > src/test/java/payroll/SalaryTest.java <<'SRC'
package payroll;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

public class SalaryTest {
    @Test
    public void dividesByTwelve() {
        assertEquals(1000, new Salary().monthly(12000));
    }

    @Test
    public void roundsDown() {
        assertEquals(3, new Salary().monthly(35));
    }
}
SRC

run() {
    local file="$1"
    shift
    {
        echo "\$ gradle $*"
        gradle "$@" 2>&1 | grep -v '^OpenJDK\|^openjdk\|^WARNING: .*[Ss]ecurity[Mm]anager\|^WARNING: Please consider reporting'
    } > "$out/$file"
}

gradle --offline --console=plain help >/dev/null 2>&1
run gradle_test_failure.log --offline --console=plain build
sed -i 's/return yearly \/ 12;/return yearly \/ months;/' src/main/java/payroll/Salary.java
run gradle_compile_error.log --offline --console=plain build
gradle --stop >/dev/null 2>&1
