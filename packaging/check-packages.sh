#!/usr/bin/env bash
# Builds the two Debian packages from BUILD_DIR and inspects them: control fields and
# dependencies, files and their permissions, the unpacked programs start, the systemd
# unit verifies, the polkit action and rule parse and grant what they should.
set -euo pipefail
build=$(cd "${1:?usage: check-packages.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(okurova VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
host="$work/out/okurova_${version}_amd64.deb"
service="$work/out/okurova-service_${version}_amd64.deb"
[ -f "$host" ] && [ -f "$service" ] || fail "packages not built: $(ls "$work/out")"

field() { dpkg-deb -f "$1" "$2"; }
for deb in "$host" "$service"; do
  dpkg-deb -I "$deb"
  [ "$(field "$deb" Version)" = "$version" ] || fail "version of $deb"
  [ "$(field "$deb" Architecture)" = amd64 ] || fail "architecture of $deb"
done
host_deps=$(field "$host" Depends)
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libsecret-1-0 libssl3 "pkexec | policykit-1" adduser; do
  [[ "$host_deps" == *"$dep"* ]] || fail "okurova does not depend on $dep: $host_deps"
done
service_deps=$(field "$service" Depends)
for dep in libsqlite3-0 libpqxx libargon2-1 libcpp-httplib adduser; do
  [[ "$service_deps" == *"$dep"* ]] || fail "okurova-service does not depend on $dep: $service_deps"
done
[[ "$service_deps" != *webkit* ]] || fail "the service must not pull in the desktop libraries"

# Files: exactly these, owned by root, with these modes.
listing() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort; }
expect_host="-rw-r--r-- root/root ./usr/share/applications/org.okurova.dorad.desktop
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/org.okurova.dorad.svg
-rw-r--r-- root/root ./usr/share/polkit-1/actions/org.okurova.dorad.update.policy
-rw-r--r-- root/root ./usr/share/polkit-1/rules.d/50-okurova-update.rules
-rwxr-xr-x root/root ./usr/bin/okurova
-rwxr-xr-x root/root ./usr/libexec/okurova/okurova-update-install"
expect_service="-rw-r--r-- root/root ./usr/lib/systemd/system/okurova-service.service
-rwxr-xr-x root/root ./usr/bin/okurova-service"
[ "$(listing "$host")" = "$(sort <<<"$expect_host")" ] || { listing "$host"; fail "files of okurova"; }
[ "$(listing "$service")" = "$(sort <<<"$expect_service")" ] || { listing "$service"; fail "files of okurova-service"; }
dpkg-deb --ctrl-tarfile "$service" | tar -t | grep -qx './postinst' || fail "service postinst missing"
dpkg-deb --ctrl-tarfile "$host" | tar -t | grep -qx './postinst' || fail "host postinst missing"

# Every dependency resolves from Debian's archive (a simulated installation, nothing changes).
if command -v apt-get >/dev/null; then
  apt-get install -s -o Debug::NoLocking=1 "$host" "$service" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "dependencies do not resolve"; }
  grep -q '^Conf okurova ' "$work/apt.log" && grep -q '^Conf okurova-service ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install both"; }
  echo "apt-get -s: both packages install with their dependencies"
fi

# The unpacked programs start.
dpkg-deb -x "$host" "$work/root"
dpkg-deb -x "$service" "$work/root"
printf 'unpacked okurova --version: '
out=$("$work/root/usr/bin/okurova" --version)
echo "$out"
[ "$out" = "$version" ] || fail "okurova --version said '$out'"
[ "$("$work/root/usr/libexec/okurova/okurova-update-install" --version)" = "$version" ] || fail "installer version"
# A shipped build has no test settings: the variables mean nothing to it.
strings "$work/root/usr/bin/okurova" | grep -q OKUROVA_TEST_UPDATE && fail "test settings in the shipped program"

# The service starts with the unit's own arguments (on a free port and a scratch file).
unit="$work/root/usr/lib/systemd/system/okurova-service.service"
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
[[ "$exec_line" == "/usr/bin/okurova-service --address 127.0.0.1 "* ]] || fail "the service must listen on 127.0.0.1: $exec_line"
grep -qx 'User=okurova-service' "$unit" || fail "the service must run as its own user"
read -r -a argv <<<"${exec_line/\/usr\/bin\/okurova-service/$work/root/usr/bin/okurova-service}"
"${argv[@]}" --port 0 --port-file "$work/port" --sqlite "$work/results.sqlite" >"$work/service.log" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { cat "$work/service.log"; kill "$pid" 2>/dev/null; fail "unpacked service did not start"; }
code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'content-type: application/json' -d '{}' "http://127.0.0.1:$(cat "$work/port")/v1/student/login" || true)
kill "$pid"; wait "$pid" 2>/dev/null || true
[ "$code" = 400 ] || [ "$code" = 401 ] || [ "$code" = 422 ] || fail "unpacked service answered $code"
echo "unpacked okurova-service answered a sign-in with HTTP $code"

# The systemd unit, with ExecStart pointing at the unpacked binary.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/unit"
  sed "s#/usr/bin/okurova-service#$work/root/usr/bin/okurova-service#" "$unit" >"$work/unit/okurova-service.service"
  systemd-analyze verify --man=no "$work/unit/okurova-service.service" || fail "systemd-analyze verify"
  echo "systemd-analyze verify: ok"
else
  echo "systemd-analyze not available: unit not verified"
fi

# polkit: the action parses, names the installer the host starts, asks an administrator
# by default; the rule grants members of okurova-update in an active local session only.
policy="$work/root/usr/share/polkit-1/actions/org.okurova.dorad.update.policy"
xmllint --noout "$policy" || fail "policy XML"
[ "$(xmllint --xpath 'string(//action[@id="org.okurova.dorad.update"]/annotate[@key="org.freedesktop.policykit.exec.path"])' "$policy")" = /usr/libexec/okurova/okurova-update-install ] || fail "exec.path"
[ "$(xmllint --xpath 'string(//action/defaults/allow_active)' "$policy")" = auth_admin_keep ] || fail "allow_active"
node - "$work/root/usr/share/polkit-1/rules.d/50-okurova-update.rules" <<'JS' || fail "polkit rule"
const fs = require('node:fs');
const assert = require('node:assert/strict');
const rules = [];
const polkit = { Result: { YES: 'yes', NO: 'no', NOT_HANDLED: null }, addRule: (f) => rules.push(f) };
new Function('polkit', fs.readFileSync(process.argv[2], 'utf8'))(polkit);
assert.equal(rules.length, 1);
const ask = (id, groups, local = true, active = true) =>
  rules[0]({ id }, { local, active, isInGroup: (g) => groups.includes(g) });
assert.equal(ask('org.okurova.dorad.update', ['okurova-update']), 'yes');
assert.equal(ask('org.okurova.dorad.update', ['users']), null);
assert.equal(ask('org.okurova.dorad.update', ['okurova-update'], false), null);
assert.equal(ask('org.okurova.dorad.update', ['okurova-update'], true, false), null);
assert.equal(ask('org.freedesktop.packagekit.package-install', ['okurova-update']), null);
console.log('polkit rule: grants okurova-update members in an active local session only');
JS
desktop="$work/root/usr/share/applications/org.okurova.dorad.desktop"
grep -qx 'Exec=okurova' "$desktop" && grep -qx 'Icon=org.okurova.dorad' "$desktop" || fail "desktop entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry"; fi
xmllint --noout "$work/root/usr/share/icons/hicolor/scalable/apps/org.okurova.dorad.svg" || fail "icon"
echo "packages ok: $(basename "$host") $(basename "$service")"
