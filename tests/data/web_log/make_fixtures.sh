#!/bin/sh
# Writes nginx_combined.log, apache_combined.log, apache_common.log and uvicorn.log: access lines
# of throw-away servers on 127.0.0.1 (nginx on 18017, apache2 on 18018, uvicorn on 18019) for
# requests sent with curl; then nginx_traffic.log and nginx_error.log, a busier nginx (on 18027)
# with many clients. Run as root on Debian with nginx, apache2, python3-uvicorn and curl.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/webfixture.XXXXXX)
mkdir -p "$work/www/static"
echo hello > "$work/www/index.html"
echo 'body{}' > "$work/www/static/app.css"

requests() {
  base=$1
  curl -s -o /dev/null -A 'Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0' "$base/"
  curl -s -o /dev/null -A 'Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0' -e "$base/" "$base/static/app.css"
  curl -s -o /dev/null -A 'kube-probe/1.29' "$base/index.html"
  curl -s -o /dev/null "$base/.env"
  curl -s -o /dev/null -X POST -d 'q=1' "$base/api/orders?page=2"
  curl -s -o /dev/null -A 'python-requests/2.31.0' "$base/missing/item/12345"
}

# An nginx configuration $work/$1.conf: pid, logs ($1_access.log in the combined format,
# $1_error.log) and temporary files in $work, listening on 127.0.0.1:$2 with the root $3 and
# the location lines $4.
nginx_conf() {
  cat > "$work/$1.conf" <<CONF
pid $work/$1.pid;
error_log $work/$1_error.log;
events {}
http {
  access_log $work/$1_access.log combined;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server {
    listen 127.0.0.1:$2;
    root $3;
$4
  }
}
CONF
}

# nginx, combined format, with an upstream that refuses connections for a 502.
nginx_conf nginx 18017 "$work/www" '    location /api/ { proxy_pass http://127.0.0.1:9; }'
nginx -c "$work/nginx.conf"
requests http://127.0.0.1:18017
nginx -c "$work/nginx.conf" -s quit 2>/dev/null
sleep 0.3
cp "$work/nginx_access.log" "$here/nginx_combined.log"

# apache2, one virtual host writing the combined and the common format.
mkdir -p "$work/apache"
cat > "$work/apache/httpd.conf" <<CONF
ServerRoot /etc/apache2
ServerName localhost
PidFile $work/apache/httpd.pid
Mutex file:$work/apache default
Listen 127.0.0.1:18018
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so
TypesConfig /etc/mime.types
LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so
ErrorLog $work/apache/error.log
LogFormat "%h %l %u %t \"%r\" %>s %O \"%{Referer}i\" \"%{User-Agent}i\"" combined
LogFormat "%h %l %u %t \"%r\" %>s %b" common
CustomLog $work/apache/combined.log combined
CustomLog $work/apache/common.log common
DocumentRoot $work/www
<Directory $work/www>
  Require all granted
</Directory>
CONF
APACHE_RUN_DIR=$work/apache APACHE_LOCK_DIR=$work/apache apache2 -f "$work/apache/httpd.conf" -k start
sleep 0.5
requests http://127.0.0.1:18018
apache2 -f "$work/apache/httpd.conf" -k stop
sleep 0.5
cp "$work/apache/combined.log" "$here/apache_combined.log"
cp "$work/apache/common.log" "$here/apache_common.log"

# uvicorn serving a small ASGI application; its access lines go to standard error.
cat > "$work/app.py" <<'APP'
async def app(scope, receive, send):
    if scope["type"] != "http":
        return
    status = {"/": 200, "/items/7": 200, "/boom": 500}.get(scope["path"], 404)
    await send({"type": "http.response.start", "status": status, "headers": []})
    await send({"type": "http.response.body", "body": b"ok"})
APP
(cd "$work" && /usr/bin/python3 -m uvicorn app:app --host 127.0.0.1 --port 18019 > "$work/uvicorn.err" 2>&1) &
uv=$!
for i in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:18019/ && break; sleep 0.1; done
curl -s -o /dev/null http://127.0.0.1:18019/items/7
curl -s -o /dev/null http://127.0.0.1:18019/missing
curl -s -o /dev/null -X DELETE http://127.0.0.1:18019/boom
kill $uv
wait $uv || true
grep 'HTTP/1.1"' "$work/uvicorn.err" > "$here/uvicorn.log"

# A busier nginx: health probes, a browser fetching pages and assets, ten API clients, a client
# probing for sensitive files (404s) and a failing upstream (502s) beside an unavailable
# service (503s). Each client has its own loopback address (curl --interface). No redirects.
# The failing requests differ in their query, so no two of their lines are the same.
mkdir -p "$work/traffic/static"
echo hello > "$work/traffic/index.html"
echo 'body{}' > "$work/traffic/static/app.css"
echo 'run()' > "$work/traffic/static/app.js"
echo png > "$work/traffic/static/logo.png"
echo ico > "$work/traffic/favicon.ico"
nginx_conf traffic 18027 "$work/traffic" '    location = /healthz { return 200 "ok\n"; }
    location /api/items/ { return 200 "item\n"; }
    location /api/users/ { return 200 "user\n"; }
    location = /api/search { return 200 "[]\n"; }
    location = /api/orders { proxy_pass http://127.0.0.1:9; }
    location = /api/payments { return 503; }'
nginx -c "$work/traffic.conf"
base=http://127.0.0.1:18027
browser='Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0'
get() { from=$1; agent=$2; shift 2; curl -s -o /dev/null --interface "$from" -A "$agent" "$@"; }
for round in 1 2 3 4 5 6; do
  for i in 1 2 3 4 5; do get 127.0.0.1 kube-probe/1.29 "$base/healthz"; done
  for page in / /static/app.css /static/app.js /static/logo.png; do get 127.0.0.2 "$browser" -e "$base/" "$base$page"; done
  for client in 10 11 12 13 14 15 16 17 18 19; do
    get 127.0.0.$client python-requests/2.31.0 "$base/api/items/$((round * 1000 + client))"
    if [ $((round % 2)) = 0 ]; then get 127.0.0.$client Go-http-client/1.1 "$base/api/users/$client$round$round$round/profile"; fi
  done
  if [ "$round" = 3 ]; then
    for probe in /.env /wp-login.php /.git/config /admin/ /backup.zip /phpmyadmin/ /config.php /xmlrpc.php; do
      get 127.0.0.66 curl/7.88.1 "$base$probe"
    done
    for i in 1 2 3 4; do get 127.0.0.10 python-requests/2.31.0 -X POST -d 'sku=7' "$base/api/orders?attempt=$i"; done
    for i in 1 2 3; do get 127.0.0.11 python-requests/2.31.0 -X POST -d 'amount=5' "$base/api/payments?attempt=$i"; done
  fi
  get 127.0.0.2 "$browser" "$base/favicon.ico"
  get 127.0.0.12 python-requests/2.31.0 -X POST -d 'q=shoes' "$base/api/search"
done
nginx -c "$work/traffic.conf" -s quit 2>/dev/null
sleep 0.3
cp "$work/traffic_access.log" "$here/nginx_traffic.log"
grep ' \[error\] ' "$work/traffic_error.log" > "$here/nginx_error.log"
rm -rf "$work"
