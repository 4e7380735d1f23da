#!/usr/bin/env bash
# A Windows counter on a room server, under Wine: the Windows build's desk driver (the program's
# real windows over the real Room, offscreen) reaches a PostgreSQL server of this test's own on
# 127.0.0.1 over TCP with a password from its password file, beside a Linux counter on the same
# server. The Windows counter opens a table, the Linux one sees it in use within a second; both fill
# the bill of that session, the Windows counter checks out and the Linux one's checkout is refused,
# with one closed session and its takings on the server. Then cuemora-grid.exe exports the room and
# imports it into a second database (the password given in the address this time).
#
#   wine_counter.sh WINDOWS_DESK_DRIVER WINDOWS_CUEMORA_GRID LINUX_DESK_DRIVER
#
# Run by scripts/windows, in its Wine environment (WINEPREFIX, WINEPATH). Needs the PostgreSQL 15
# server programs; as root they run as the user postgres.
set -euo pipefail
win_driver=$1
win_grid=$2
linux_driver=$3
pgbin=/usr/lib/postgresql/15/bin

fail() {
    echo "wine_counter: $*" >&2
    for f in "$tmp"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 20 "$f" >&2; }
    done
    [ -f "$tmp/server.log" ] && { echo "--- server.log:" >&2; tail -n 20 "$tmp/server.log" >&2; }
    exit 1
}
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    as_postgres "$pgbin/pg_ctl" -D "$tmp/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] && chown postgres "$tmp"

# The server: trust on its socket (the Linux counter, the checks below), a password over TCP.
as_postgres "$pgbin/initdb" -D "$tmp/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null ||
    fail "initdb failed"
printf 'local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n' >"$tmp/data/pg_hba.conf"
started=
for _ in 1 2 3 4 5; do
    port=$(shuf -i 20000-60000 -n 1)
    if as_postgres "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 120 \
        -o "-k $tmp -c listen_addresses=127.0.0.1 -p $port -c fsync=off" start >/dev/null; then
        started=1
        break
    fi
done
[ -n "$started" ] || fail "the server did not start"
sql() { as_postgres "$pgbin/psql" -h "$tmp" -p "$port" -U postgres -v ON_ERROR_STOP=1 -qAt "$@"; }
# A password with the two characters the password file escapes.
sql -d postgres -c "CREATE ROLE cuemora LOGIN PASSWORD 'p:ss\\w0rd'" >/dev/null
sql -d postgres -c "CREATE DATABASE room OWNER cuemora" >/dev/null
sql -d postgres -c "CREATE DATABASE room2 OWNER cuemora" >/dev/null
printf '127.0.0.1:%s:*:cuemora:p\\:ss\\\\w0rd\n' "$port" >"$tmp/pgpass.conf"
# Readable by its owner alone, as libpq wants it on Linux (Windows has no such mode).
chmod 600 "$tmp/pgpass.conf"
windows_pgpass=$(winepath -w "$tmp/pgpass.conf")

# A driver: started with its standard input and output on FIFOs of this shell.
start_driver() {
    local name=$1
    shift
    mkfifo "$tmp/$name.in" "$tmp/$name.out"
    mkdir -p "$tmp/$name"
    [ "$(id -u)" -eq 0 ] && chown postgres "$tmp/$name" || true
    QT_QPA_PLATFORM=offscreen "$@" <"$tmp/$name.in" >"$tmp/$name.out" 2>"$tmp/$name.err" &
    pids+=($!)
}
ask() {
    local in=$1 out=$2 line
    shift 2
    [ $# -gt 0 ] && echo "$*" >&"$in"
    IFS= read -r -t 120 line <&"$out" || fail "no answer to '$*'"
    # A Windows program's lines end in CR LF, also under Wine: the CR is no part of the answer.
    echo "${line%$'\r'}"
}
expect() {
    local got
    got=$(ask "$@")
    [ "$got" = "$want" ] || fail "'${*:3}': '$got', not '$want'"
}

start_driver linux "$linux_driver" "postgresql://cuemora@/room?host=$tmp&port=$port" 吧台 "$tmp/linux"
exec {linux_in}>"$tmp/linux.in" {linux_out}<"$tmp/linux.out"
want=ready expect "$linux_in" "$linux_out"
want="ok 3" expect "$linux_in" "$linux_out" add 3

start=$SECONDS
start_driver windows env PGPASSFILE="$windows_pgpass" wine "$win_driver" "postgresql://cuemora@127.0.0.1:$port/room" \
    前台 "$(winepath -w "$tmp/windows")"
exec {windows_in}>"$tmp/windows.in" {windows_out}<"$tmp/windows.out"
want=ready expect "$windows_in" "$windows_out"
echo "the Windows counter was on the server $((SECONDS - start)) s after its start under Wine"

want=ok expect "$windows_in" "$windows_out" open 1
opened=$(now_ms)
until [ "$(ask "$linux_in" "$linux_out" inuse 1)" = yes ]; do
    [ $(($(now_ms) - opened)) -lt 5000 ] || fail "the Linux counter did not see table 1 in use within 5 s"
    sleep 0.01
done
seen=$(($(now_ms) - opened))
echo "the Windows counter's opening was on the Linux counter's register after $seen ms"
[ "$seen" -le 1000 ] || fail "the Linux counter saw the opening after $seen ms, not within a second"

want=ok expect "$linux_in" "$linux_out" fill 1
want=ok expect "$windows_in" "$windows_out" fill 1
want=recorded expect "$windows_in" "$windows_out" confirm
refused=$(ask "$linux_in" "$linux_out" confirm)
[[ "$refused" == refused*结账* ]] || fail "the Linux counter's checkout of the same session: '$refused'"
echo "the Linux counter's checkout of the session the Windows counter checked out: $refused"
echo quit >&"$windows_in"
echo quit >&"$linux_in"
wait "${pids[@]}" 2>/dev/null || true
pids=()
sessions=$(sql -d room -c "SELECT count(*) FROM room_sessions WHERE table_number = 1 AND closed_at IS NOT NULL")
open_sessions=$(sql -d room -c "SELECT count(*) FROM room_sessions WHERE closed_at IS NULL")
closed_by=$(sql -d room -c "SELECT closed_counter FROM room_sessions WHERE table_number = 1")
[ "$sessions" = 1 ] && [ "$open_sessions" = 0 ] && [ "$closed_by" = 前台 ] ||
    fail "on the server: $sessions closed sessions of table 1, $open_sessions open, closed by '$closed_by'"

# cuemora-grid.exe: the room out of the server into files, and those files onto another database.
exported=$(winepath -w "$tmp/exported")
PGPASSFILE=$windows_pgpass wine "$win_grid" export "postgresql://cuemora@127.0.0.1:$port/room" "$exported" \
    >"$tmp/export.out" 2>"$tmp/export.err" || fail "cuemora-grid.exe export failed"
[ -f "$tmp/exported/表格设置" ] || fail "the export wrote no register: $(ls "$tmp/exported")"
wine "$win_grid" import "$exported" "postgresql://cuemora:p%3Ass%5Cw0rd@127.0.0.1:$port/room2" \
    >"$tmp/import.out" 2>"$tmp/import.err" || fail "cuemora-grid.exe import failed: $(cat "$tmp/import.out")"
tables=$(sql -d room2 -c "SELECT count(*) FROM room_tables")
[ "$tables" = 3 ] || fail "the import put $tables tables on the second database, not 3"
echo "cuemora-grid.exe exported the room and imported it into a second database ($tables tables)"
echo "wine_counter: passed"
