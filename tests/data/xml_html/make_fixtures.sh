#!/usr/bin/env bash
# Makes the XML and HTML fixtures: a Maven POM that a Debian Java package ships
# (libplexus-cipher-java) and nginx's default page (nginx-common, fetched with apt-get download
# and unpacked, not installed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp /usr/share/maven-repo/org/codehaus/plexus/plexus-cipher/2.0/plexus-cipher-2.0.pom "$here/pom.xml"
(cd "$work" && apt-get download nginx-common >/dev/null 2>&1 && dpkg-deb -x nginx-common_*.deb root)
cp "$work/root/usr/share/nginx/html/index.html" "$here/nginx_index.html"
