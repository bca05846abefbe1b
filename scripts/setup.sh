#!/usr/bin/env bash
# Installs what building and testing brevora needs and is not there yet.
# Quick when everything is installed already; works as root on a fresh Debian machine.
set -euo pipefail

PY=${PYTHON:-python3}

debs=(g++ cmake ninja-build pkg-config ccache libre2-dev libicu-dev libtomlplusplus-dev
      libfyaml-dev libhowardhinnant-date-dev libfmt-dev libssl-dev libgtest-dev libbenchmark-dev)
missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# cmake and ninja from pip count as present.
filtered=()
for p in "${missing[@]}"; do
  case "$p" in
    cmake) command -v cmake >/dev/null || filtered+=("$p") ;;
    ninja-build) command -v ninja >/dev/null || filtered+=("$p") ;;
    g++) command -v g++ >/dev/null || filtered+=("$p") ;;
    *) filtered+=("$p") ;;
  esac
done
# The Python that builds and tests the module needs its C headers and pip; a fresh
# Debian machine has neither (and may lack Python itself).
if ! command -v "$PY" >/dev/null; then
  filtered+=(python3 python3-dev python3-pip)
else
  "$PY" -c 'import os, sys, sysconfig; sys.exit(not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
    || filtered+=(python3-dev)
  "$PY" -m pip --version >/dev/null 2>&1 || filtered+=(python3-pip)
fi
if [ ${#filtered[@]} -gt 0 ]; then
  echo "setup: installing ${filtered[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}" >/dev/null
fi

# Debian marks its own Python as externally managed; the test tools and the module
# go into it all the same.
export PIP_BREAK_SYSTEM_PACKAGES=1 PIP_ROOT_USER_ACTION=ignore PIP_DISABLE_PIP_VERSION_CHECK=1
pymissing=()
"$PY" -c "import pytest" 2>/dev/null || pymissing+=(pytest)
"$PY" -c "import hypothesis" 2>/dev/null || pymissing+=(hypothesis)
"$PY" -c "import scikit_build_core" 2>/dev/null || pymissing+=(scikit-build-core)
if [ ${#pymissing[@]} -gt 0 ]; then
  echo "setup: pip installing ${pymissing[*]}"
  "$PY" -m pip install -q "${pymissing[@]}"
fi
