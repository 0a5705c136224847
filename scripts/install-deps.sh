#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Runs apt-get update once, then installs only what is missing. Non-interactive.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake make ninja-build pkg-config ccache mold
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # database client libraries
  firebird-dev libfbclient2
  libmariadb-dev
  libsqlcipher-dev
  unixodbc-dev unixodbc tdsodbc
  # network, crypto
  libcurl4-openssl-dev libssl-dev
  # test peers and tools
  firebird3.0-server firebird3.0-utils
  mariadb-server mariadb-client
  odbc-mariadb
  sqlcipher
  python3 python3-aiosmtpd python3-trustme openssl tinyproxy
  libnss-wrapper libwbclient-dev
  socat eatmydata
  galera-4 rsync
  xvfb xauth x11-utils bc
  clang libclang-rt-14-dev
  fonts-dejavu-core
  # package build and checks; the service unit's hardening (systemd-analyze,
  # and the same restrictions applied by hand where systemd does not run)
  dpkg-dev fakeroot file lintian desktop-file-utils appstream
  systemd libseccomp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All required packages are installed."
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
# The server packages must not start their services here: the tests start their own.
policy_created=
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  policy_created=1
fi
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
if [ -n "$policy_created" ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
