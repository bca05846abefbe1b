#!/usr/bin/env bash
# Makes the JSON fixture: jq's pretty output of a small document (jq).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jq . > "$here/jq_pretty.json" <<'JSON'
{"name": "web-frontend", "version": "2.4.1", "private": true,
 "scripts": {"build": "vite build", "test": "vitest run", "lint": "eslint src --ext .ts,.tsx"},
 "dependencies": {"react": "^18.2.0", "react-dom": "^18.2.0", "zustand": "^4.4.1"},
 "devDependencies": {"typescript": "^5.2.2", "vite": "^4.4.9", "vitest": "^0.34.6"},
 "engines": {"node": ">=18"},
 "repository": {"type": "git", "url": "https://git.example.com/acme/web-frontend.git"},
 "contributors": [{"name": "Ada", "email": "ada@example.com"}, {"name": "Linus", "email": "linus@example.com"}]}
JSON
