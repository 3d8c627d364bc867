#!/usr/bin/env bash
# Runs ./setup against stand-ins for dpkg-query, apt-get, sudo and id, so
# that it meets a machine where chosen packages are missing, as root or
# not, with or without sudo, and checks what it installs and how.
#   SetupTest.sh <setup script>
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A bin folder of stand-ins: dpkg-query knows the packages listed in
# $work/installed; apt-get, sudo and env write their command lines to $work/log.
bin=$work/bin
mkdir -p "$bin"
for tool in bash grep; do ln -s "$(command -v $tool)" "$bin/$tool"; done
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
package=${!#}
if grep -qx -- "$package" "$WORK/installed"; then echo "install ok installed"; else exit 1; fi
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$WORK/log"
STUB
cat >"$work/sudo" <<'STUB'
#!/bin/bash
echo "sudo" >>"$WORK/log"
"$@"
STUB
chmod +x "$work/sudo"
cat >"$bin/env" <<'STUB'
#!/bin/bash
for a in "$@"; do [[ $a == *=* ]] && { echo "env $a" >>"$WORK/log"; shift; } || break; done
"$@"
STUB
cat >"$bin/id" <<'STUB'
#!/bin/bash
echo "$UID_OF_TEST"
STUB
chmod +x "$bin"/*

demo="cmake ninja-build g++ libasio-dev libcli11-dev nlohmann-json3-dev"

# check NAME UID INSTALLED SUDO ARGS EXPECTED_STATUS EXPECTED_LOG [EXPECTED_OUTPUT]
check() {
    local name=$1 uid=$2 installed=$3 with_sudo=$4 args=$5 want_status=$6 want_log=$7 want_out=${8-}
    tr ' ' '\n' <<<"$installed" >"$work/installed"
    : >"$work/log"
    rm -f "$bin/sudo"
    [[ $with_sudo == yes ]] && ln -s "$work/sudo" "$bin/sudo"
    local status=0 out
    # shellcheck disable=SC2086
    out=$(PATH=$bin WORK=$work UID_OF_TEST=$uid bash "$setup" $args 2>&1) || status=$?
    local log
    log=$(cat "$work/log")
    if [[ $status != "$want_status" || $log != "$want_log" || ($want_out && $out != *"$want_out"*) ]]; then
        echo "FAIL $name: status $status (want $want_status)"
        echo "  log:  ${log//$'\n'/ | }"
        echo "  want: ${want_log//$'\n'/ | }"
        echo "  output: $out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "nothing missing: no apt at all" 0 "$demo" yes demo 0 "" "everything for demo is installed"
check "root installs just what is missing" 0 "cmake ninja-build g++ libcli11-dev" yes demo 0 \
    "env DEBIAN_FRONTEND=noninteractive
apt-get update -q
env DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends libasio-dev nlohmann-json3-dev"
check "a user goes through sudo" 1000 "$demo" yes fuzz 0 \
    "sudo
env DEBIAN_FRONTEND=noninteractive
apt-get update -q
sudo
env DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev"
check "a user without sudo is told the command" 1000 "$demo" no fuzz 1 "" \
    "as root, run: apt-get install clang libclang-rt-14-dev"
check "parts share packages, named once" 0 "$demo clang" yes "tests fuzz --dry-run" 0 "" \
    "libclang-rt-14-dev
libgtest-dev
libgmock-dev
pkgconf
help2man
dpkg-dev
file"
check "dry run prints the demo's missing packages" 0 "" yes "--dry-run demo" 0 "" \
    "cmake
ninja-build"
check "an unknown part is bad usage" 0 "$demo" yes "demo toys" 2 "" "unknown part 'toys'"
check "no part is bad usage" 0 "$demo" yes "" 2 "" "name at least one part"

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
