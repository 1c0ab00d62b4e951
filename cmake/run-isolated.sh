#!/usr/bin/env bash
# Runs a command with a fresh private registry, home, config and temp folder,
# so no test touches the real user's settings or leaves files behind.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/vindral-test-XXXXXX")
mkdir -p "$base/home" "$base/config" "$base/tmp" "$base/runtime"
chmod 700 "$base/runtime"
export HOME="$base/home" XDG_CONFIG_HOME="$base/config" TMPDIR="$base/tmp"
export XDG_RUNTIME_DIR="$base/runtime" VINDRAL_REGISTRY="$base/config/registry.reg"
"$@"
rc=$?
rm -rf "$base"
exit $rc
