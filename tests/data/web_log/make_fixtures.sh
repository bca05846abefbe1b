#!/bin/sh
# Writes nginx_combined.log, apache_combined.log, apache_common.log and uvicorn.log: access lines
# of throw-away servers on 127.0.0.1 (nginx on 18017, apache2 on 18018, uvicorn on 18019) for
# requests sent with curl. Run as root on Debian with nginx, apache2, python3-uvicorn and curl.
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

# nginx, combined format, with an upstream that refuses connections for a 502.
cat > "$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/nginx_error.log;
events {}
http {
  access_log $work/nginx_access.log combined;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server {
    listen 127.0.0.1:18017;
    root $work/www;
    location /api/ { proxy_pass http://127.0.0.1:9; }
  }
}
CONF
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
rm -rf "$work"
