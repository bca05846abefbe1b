#!/usr/bin/env bash
# Makes the dotnet compiler fixtures with Debian 12's Mono C# compiler 6.8 (package mono-mcs).
# Sources are written under /tmp/Shop (a fixed place, so that the paths in the fixtures stay the
# same when they are made again). Each transcript starts with the command after "$ ", then what
# the compiler printed. The stack traces of this folder are written by hand (see README.md).
# Run it from anywhere: bash tests/data/dotnet/make_fixtures.sh
set -u
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/Shop
export LC_ALL=C
export PATH=/usr/bin:/bin
rm -rf "$work"
mkdir -p "$work/src"
cd "$work"

cat > src/Cart.cs <<'SRC'
using System;
using System.Collections.Generic;

namespace Shop
{
    public class Cart
    {
        private readonly List<string> items = new List<string>();

        public int Total(int price)
        {
            return items.Count * price * discount;
        }

        public void Add(string item)
        {
            items.Add(itme);
        }

        public static void Main()
        {
            Console.WriteLine(new Cart().Total(3));
        }
    }
}
SRC
{
    echo "\$ mcs -out:/tmp/Shop/Shop.exe src/Cart.cs"
    mcs -out:/tmp/Shop/Shop.exe src/Cart.cs 2>&1
} > "$out/mcs_errors.log"
