#!/usr/bin/env bash
# The room survives a crash, and so does its money: the driver runs the real Room headless with 200
# tables, opening, charging, moving and checking out tables and selling goods for cash with its
# clock running, and is killed with SIGKILL at a random moment, again and again. After each kill the
# room is started again and checked: every table that was open before the kill is open, with its
# start time, its goods and a count within 2 s of the wall clock since its opening; the operation
# under way is there whole or not at all (a checkout's row and its freed table together); and every
# session paid is in the day's takings exactly once: no row doubled, none lost. Checkouts and sales are
# paid in cash, split with WeChat, or by a member's card (alone or beside WeChat): every payment is in
# the room's database exactly once, on the same side of the kill as its takings rows, and the member
# is debited once per payment by card, the ledger adding up to the balance.
#
#   room_kills.sh DRIVER [KILLS]
set -euo pipefail
driver=$1
kills=${2:-200}
dir=$(mktemp -d)
trap 'rm -rf "$dir"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true' EXIT
summary="$dir/summary"
mkdir "$dir/room"

started=$(date +%s)
for ((k = 1; k <= kills; k++)); do
    if ! "$driver" check "$dir/room" >>"$summary"; then
        echo "after kill $((k - 1)) the room did not come back as it was" >&2
        exit 1
    fi
    "$driver" run "$dir/room" "$k" >/dev/null &
    pid=$!
    # Long enough for the start (about 50 ms), then a moment anywhere in the operations.
    sleep "0.$(printf '%03d' $((80 + RANDOM % 320)))"
    if ! kill -9 "$pid" 2>/dev/null; then
        echo "the driver ended before it was killed" >&2
        wait "$pid" || true
        exit 1
    fi
    wait "$pid" 2>/dev/null || true
    pid=
done
"$driver" check "$dir/room" >>"$summary" || { echo "after the last kill the room did not come back as it was" >&2; exit 1; }

during=$(grep -c '^killed during' "$summary" || true)
tables=$(grep -o '[0-9]* tables in use came back' "$summary" | awk '{s += $1} END {print s + 0}')
checkouts=$(grep -c 'during a checkout' "$summary" || true)
sales=$(grep -c 'during a cash sale' "$summary" || true)
echo "$kills kills in $(($(date +%s) - started)) s, $during of them during an operation" \
    "($(grep -c 'during an opening' "$summary" || true) openings," \
    "$(grep -c 'during a charge' "$summary" || true) charges," \
    "$checkouts checkouts, $sales cash sales," \
    "$(grep -c 'during a change of table' "$summary" || true) changes of table;" \
    "$(grep -c 'the whole operation' "$summary" || true) came back whole," \
    "$(grep -c 'none of the operation' "$summary" || true) not begun," \
    "$(grep -c 'finished at the start' "$summary" || true) finished by the start);" \
    "$tables tables in use came back over all restarts, tables lost: 0, takings doubled: 0, lost: 0;" \
    "$(grep -o 'payments [0-9]*' "$summary" | tail -1 | awk '{print $2 + 0}') payments and" \
    "$(grep -o 'member debits [0-9]*' "$summary" | tail -1 | awk '{print $3 + 0}') member debits in the database," \
    "doubled: 0, lost: 0"
# The kills the test is about: inside a checkout or a sale, where two files change for one payment.
min_inside=${MIN_INSIDE:-0}
if [ "$((checkouts + sales))" -lt "$min_inside" ]; then
    echo "only $((checkouts + sales)) kills fell inside a checkout or a cash sale, fewer than $min_inside" >&2
    exit 1
fi
