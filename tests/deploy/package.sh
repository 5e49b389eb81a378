#!/usr/bin/env bash
# The Debian package as an administrator meets it:
#  - scripts/package builds qs412_<version>_amd64.deb (or QS412_PACKAGE_DEB
#    names one already built);
#  - its contents are exactly the expected files, its control fields and
#    maintainer scripts are there, both programs answer --version with the
#    package's version, and lintian finds no error and no warning;
#  - as root (CI's throwaway machine) and with the test PostgreSQL server:
#    the README's deployment steps run as written (the connect string and the
#    package's folder put in), the installed units pass systemd-analyze
#    verify, the month-end job's first run, as the service runs it, exits 0
#    against a demo headquarters database and leaves reports the group
#    qs412-reports can read and no one else; then a purge leaves no file
#    outside /var/lib/qs412 and the accounts. Everything it made is removed
#    afterwards (the accounts too, when they were not there before).
# Skipped parts say why; exit 77 when nothing could be checked.
set -uo pipefail
src=${QS412_SOURCE_DIR:?}
bin=${QS412_TEST_BINARY_DIR:?}
version=${QS412_PROJECT_VERSION:?}
arch=$(dpkg --print-architecture)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
note() { echo "deploy.package: $*" >&2; }

work=$(mktemp -d /tmp/qs412-deploy.XXXXXX)
chmod 755 "$work"
installed=0 made_user=0 made_var=0 db=""
psql_pg() {
  PGPASSWORD=${QS412_PG_PASSWORD:-} psql -X -q -At -v ON_ERROR_STOP=1 -h "$QS412_PG_HOST" -p "${QS412_PG_PORT:-5432}" \
    -U "${QS412_PG_USER:-postgres}" "$@"
}
cleanup() {
  if [ "$installed" = 1 ] && dpkg-query -W -f='${Status}' qs412 2>/dev/null | grep -q installed; then
    apt-get purge -y -qq qs412 >/dev/null 2>&1 || dpkg --purge qs412 >/dev/null 2>&1
  fi
  if [ "$made_user" = 1 ]; then
    userdel qs412 2>/dev/null
    for g in qs412 qs412-reports; do getent group "$g" >/dev/null && groupdel "$g" 2>/dev/null; done
  fi
  [ "$made_var" = 1 ] && rm -rf /var/lib/qs412
  [ -n "$db" ] && psql_pg -d postgres -c "DROP DATABASE IF EXISTS \"$db\" WITH (FORCE)" >/dev/null 2>&1
  rm -rf "$work"
  [ "$(id -u)" -eq 0 ] && rm -f /tmp/qs412-deploy-package.lock
}
trap cleanup EXIT

# ---- the package ----
if [ -n "${QS412_PACKAGE_DEB:-}" ]; then
  deb=$QS412_PACKAGE_DEB
else
  note "building the package with scripts/package (a Release build of its own)"
  # what a sanitizer run (scripts/test --sanitize) builds with is no part of a package
  args=${QS412_CMAKE_ARGS:-}
  deb=$(QS412_CMAKE_ARGS="${args//-DQS412_SANITIZE=ON/}" QS412_PACKAGE_DIR="$bin/package-build" "$src/scripts/package") || { echo "FAIL: scripts/package failed" >&2; exit 1; }
fi
[ -f "$deb" ] || { echo "FAIL: no package at $deb" >&2; exit 1; }
[ "$(basename "$deb")" = "qs412_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb"), not qs412_${version}_${arch}.deb"

# ---- its contents: exactly these files (folders aside) ----
expected="./etc/qs412/monthly.ini
./lib/systemd/system/qs412-monthly.service
./lib/systemd/system/qs412-monthly.timer
./opt/qs412/bin/IDMSG.MDB
./opt/qs412/bin/QS412
./opt/qs412/bin/qs412-report
./usr/bin/QS412 -> /opt/qs412/bin/QS412
./usr/bin/qs412-report -> /opt/qs412/bin/qs412-report
./usr/share/applications/qs412.desktop
./usr/share/doc/qs412/changelog.gz
./usr/share/doc/qs412/copyright
./usr/share/icons/hicolor/scalable/apps/qs412.svg
./usr/share/lintian/overrides/qs412
./usr/share/man/man1/QS412.1.gz
./usr/share/man/man1/qs412-report.1.gz
./usr/share/qs412/indexes-pg.sql
./usr/share/qs412/indexes-sqlite.sql
./usr/share/qs412/partition-pg.sql"
listing=$(dpkg-deb --contents "$deb")
files=$(printf '%s\n' "$listing" | grep -v '^d' | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
if [ "$files" != "$expected" ]; then
  fail "the package's files differ from the expected ones (< expected, > in the package):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$files") >&2
fi
for d in ./opt/qs412/DAT/ ./opt/qs412/LOG/; do
  printf '%s\n' "$listing" | grep -q "^d.* $d\$" || fail "no folder $d in the package"
done
# installed, not enabled: no link of the timer in the package
printf '%s\n' "$listing" | grep -q 'etc/systemd' && fail "the package enables a unit (a link under /etc/systemd)"
printf '%s\n' "$listing" | grep -v '^d' | grep -q -v ' root/root ' && fail "a file not owned by root/root"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6widgets6 libqt6charts6 libpq5 libc6 adduser libqt6sql6-psql; do   # the first five come from dpkg-shlibdeps
  printf '%s\n' "$depends" | grep -Eq "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
done
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles" 2>/dev/null)" = "/etc/qs412/monthly.ini" ] || fail "conffiles is not /etc/qs412/monthly.ini"
for s in postinst prerm postrm; do [ -x "$work/control/$s" ] || fail "no executable $s"; done

# both programs, from the package's files, say the package's version
dpkg-deb -x "$deb" "$work/root"
for p in QS412 qs412-report; do
  said=$("$work/root/opt/qs412/bin/$p" --version 2>&1)
  [ "$said" = "$p $version" ] || fail "$p --version said: $said"
  file "$work/root/opt/qs412/bin/$p" | grep -q 'not stripped' && fail "$p is not stripped"
done

# ---- lintian ----
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
    fail "lintian:"; cat "$work/lintian.txt" >&2
  else
    note "lintian: no error, no warning$( [ -s "$work/lintian.txt" ] && printf '; notes:\n%s' "$(cat "$work/lintian.txt")")"
  fi
else
  fail "lintian is not installed (scripts/package installs it)"
fi

# ---- as root: the README's steps, the first run, a purge ----
# two runs on one machine (two work trees) install one package: one after the other
[ "$(id -u)" -eq 0 ] && exec 9>/tmp/qs412-deploy-package.lock && flock -w 3000 9
if [ "$(id -u)" -ne 0 ]; then
  note "not root: installing, the README's steps, the first run and the purge are skipped (CI runs them)"
elif dpkg-query -W -f='${Status}' qs412 2>/dev/null | grep -q 'install ok installed'; then
  note "qs412 is installed on this machine: installing and purging are skipped, the installation is left alone"
elif [ -z "${QS412_PG_HOST:-}" ]; then
  note "no PostgreSQL server (QS412_PG_HOST): installing, the first run and the purge are skipped"
else
  # the package's dependencies first: what apt-get brings with it stays after a purge, as it should
  need=()
  for p in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g'); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    note "installing the package's dependencies: ${need[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}" >/dev/null \
      || fail "cannot install ${need[*]}"
  fi
  getent passwd qs412 >/dev/null || made_user=1
  [ -e /var/lib/qs412 ] || made_var=1
  snapshot() {
    find /etc /opt /usr /var/lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/qs412 -o -path /var/lib/postgresql \
      -o -path /var/lib/ucf -o -path /var/lib/man-db \) -prune -o -print 2>/dev/null \
      | grep -Ev '^/etc/(passwd|group|shadow|gshadow)-?$|^/etc/\.pwd\.lock$|^/usr/share/icons/hicolor/icon-theme\.cache$|^/usr/share/applications/mimeinfo\.cache$' | sort
  }
  snapshot >"$work/before"

  # a demo headquarters database on the test server
  db="t_deploy_$$_0"
  cs="DRIVER={PostgreSQL Unicode};DATABASE=$db;SERVER=$QS412_PG_HOST;PORT=${QS412_PG_PORT:-5432};UID=${QS412_PG_USER:-postgres};PWD=${QS412_PG_PASSWORD:-};"
  psql_pg -d postgres -c "CREATE DATABASE \"$db\"" >/dev/null || fail "cannot create the database $db"
  "$bin/tools/gen-demo-data/gen-demo-data" --no-sales --stores 20 --tickets 20000 --pg "$cs" >/dev/null || fail "gen-demo-data failed"

  # The README's deployment steps, as written, from the package's folder:
  # the connect string is the test server's, the CA file a stand-in; the
  # timer is enabled without --now where systemd is not running.
  cp "$deb" "$work/"
  printf 'a stand-in for the CA certificate\n' >"$work/hq-ca.crt"
  steps=$(awk '/<!-- deploy-steps/ { on = 1; next } on && /^```sh/ { inblock = 1; next } inblock && /^```/ { exit } inblock' "$src/README.md")
  [ -n "$steps" ] || fail "README: no deployment steps after <!-- deploy-steps -->"
  installed=1
  while IFS= read -r line; do
    case $line in ''|'#'*) continue ;; esac
    cmd=${line%%  #*}   # a comment beside the command
    case $cmd in
      *"> /etc/qs412/connect"*) cmd=$(printf '%s' "$cmd" | sed "s|'DRIVER=[^']*'|'$cs'|") ;;
      *"systemctl enable --now"*) [ -d /run/systemd/system ] || cmd=${cmd/--now /} ;;
    esac
    note "README: $(printf '%s' "$cmd" | sed 's/PWD=[^;]*/PWD=****/')"
    if ! (cd "$work" && bash -c "$cmd") >"$work/step.log" 2>&1; then
      fail "README step failed: $cmd"; cat "$work/step.log" >&2
    fi
  done <<<"$steps"
  [ -d /run/systemd/system ] || [ -L /etc/systemd/system/timers.target.wants/qs412-monthly.timer ] || fail "the timer was not enabled"
  stat -c '%a %U' /etc/qs412/connect 2>/dev/null | grep -qx '600 qs412' || fail "/etc/qs412/connect is not mode 600, owned by qs412"

  said=$(qs412-report --version 2>&1)
  [ "$said" = "qs412-report $version" ] || fail "installed qs412-report --version said: $said"
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify /lib/systemd/system/qs412-monthly.service /lib/systemd/system/qs412-monthly.timer >"$work/verify.txt" 2>&1 \
      || { fail "systemd-analyze verify of the installed units:"; cat "$work/verify.txt" >&2; }
  else
    note "systemd-analyze is not installed: the installed units are not verified"
  fi

  # The job's first run, as the service runs it: its user, folder, umask,
  # environment and command.
  unit=/lib/systemd/system/qs412-monthly.service
  key() { sed -n "s/^$1=//p" "$unit" | head -1; }
  month=$(date -d "$(date +%Y-%m-01) -1 day" +%Y%m)
  (cd "$(key WorkingDirectory)" && runuser -u "$(key User)" -g "$(key Group)" -- \
      env "$(key Environment)" bash -c "umask $(key UMask); exec $(key ExecStart)") >"$work/run.log" 2>&1
  rc=$?
  [ "$rc" = 0 ] || { fail "the job's first run exited $rc:"; cat "$work/run.log" >&2; }
  expected_reports=$(printf '%s\n' A-$month.pdf A-$month.xlsx A-$month-data.xlsx C-$month.pdf C-$month.xlsx C-$month-data.xlsx I-$month.pdf I-$month.xlsx I-$month-data.xlsx K-$month.pdf K-$month.xlsx K-$month-data.xlsx TaiShin-$month.txt | sort)
  got=$(cd /var/lib/qs412/reports && ls | sort)
  [ "$got" = "$expected_reports" ] || fail "the reports folder holds: $(echo $got)"
  # the installed program draws charts: both workbooks of I and K end with a 圖表 sheet holding one
  for f in I-$month.xlsx I-$month-data.xlsx K-$month.xlsx K-$month-data.xlsx; do
    /usr/bin/python3 -c "import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[-1]; sys.exit(ws.title != '圖表' or len(ws._charts) != 1)" \
      "/var/lib/qs412/reports/$f" 2>/dev/null || fail "$f has no chart on a 圖表 sheet"
  done
  # the accountant: a member of qs412-reports reads them, anyone else does not
  gid=$(getent group qs412-reports | cut -d: -f3)
  for f in $expected_reports; do
    p=/var/lib/qs412/reports/$f
    [ "$(stat -c '%G %a' "$p" 2>/dev/null)" = "qs412-reports 640" ] || fail "$f is $(stat -c '%U:%G %a' "$p" 2>/dev/null)"
    setpriv --reuid=nobody --regid=nogroup --groups="$gid" cat "$p" >/dev/null 2>&1 || fail "a member of qs412-reports cannot read $f"
    setpriv --reuid=nobody --regid=nogroup --clear-groups cat "$p" >/dev/null 2>&1 && fail "anyone can read $f"
  done

  # the logs: the job made them; a user of the window (a member of qs412, umask 022) appends to
  # them, and the job appends to a file such a user made
  qs412_gid=$(getent group qs412 | cut -d: -f3)
  as_member() { setpriv --reuid=nobody --regid=nogroup --groups="$qs412_gid" bash -c "umask 022; $1"; }
  [ -f /opt/qs412/LOG/QS412.LOG ] || fail "the job wrote no activity log"
  as_member 'echo window >> /opt/qs412/LOG/QS412.LOG' 2>/dev/null || fail "a member of qs412 cannot append to the job's log"
  as_member 'echo window > /opt/qs412/LOG/window.log' 2>/dev/null || fail "a member of qs412 cannot create a log"
  runuser -u qs412 -- bash -c 'echo job >> /opt/qs412/LOG/window.log' 2>/dev/null || fail "the job cannot append to a log a user made"

  # the purge: nothing left but /var/lib/qs412 and the accounts
  apt-get purge -y -qq qs412 >"$work/purge.log" 2>&1 || { fail "apt-get purge failed:"; cat "$work/purge.log" >&2; }
  installed=0
  snapshot >"$work/after"
  if ! diff -q "$work/before" "$work/after" >/dev/null; then
    fail "the purge left (>) or removed (<) files:"
    diff "$work/before" "$work/after" >&2
  fi
  [ -d /var/lib/qs412/reports ] || fail "the purge removed the reports"
  getent passwd qs412 >/dev/null || fail "the purge removed the user qs412"
fi

if [ "$failed" = 0 ]; then echo "deploy.package: passed"; fi
exit $failed
