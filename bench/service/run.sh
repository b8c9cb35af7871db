#!/usr/bin/env bash
# Load benchmark of the results service with wrk on loopback: bundles stored per second
# (sync requests of 20 bundles under many students) and sign-in latency p50/p99, alone and
# while 16 connections upload, on SQLite and on PostgreSQL. The service runs with its
# default settings (what a school runs: no --threads, no quota change), pinned to
# BENCH_CORES cores (default 2, the size of a small school server); wrk runs on other
# cores when the machine has them. BENCH_SERVICE_BIN measures another build of the service.
#   BENCH_CORES=2 BENCH_SECONDS=10 BENCH_STUDENTS=200 bench/service/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
here="$root/bench/service"
cores=${BENCH_CORES:-2}
seconds=${BENCH_SECONDS:-10}
students=${BENCH_STUDENTS:-200}
machine_cores=$(nproc --all)
pg_bin=/usr/lib/postgresql/15/bin

command -v wrk >/dev/null || { echo "wrk is missing: run scripts/setup.sh"; exit 1; }
if [ -n "${BENCH_SERVICE_BIN:-}" ]; then
  bin=$(realpath "$BENCH_SERVICE_BIN")
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE="${LX_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
  cmake --build build --target okurova-service -j "$(( machine_cores < 6 ? machine_cores : 6 ))" >/dev/null
  bin="$root/build/service/okurova-service"
fi

if [ "$cores" -gt "$machine_cores" ]; then cores=$machine_cores; fi
service_cpus="0-$((cores - 1))"
if [ "$machine_cores" -gt "$cores" ]; then
  load_cpus="$cores-$((machine_cores - 1))"
  load_threads=$(( machine_cores - cores < 4 ? machine_cores - cores : 4 ))
else
  load_cpus="0-$((machine_cores - 1))"
  load_threads=2
fi

work=$(mktemp -d /tmp/okurova-bench-XXXXXX)
chmod 755 "$work"
service_pid=""
pg_started=""
as_postgres() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  if [ -n "$pg_started" ]; then as_postgres "$pg_bin/pg_ctl" -D "$work/pg/data" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A PIN made for this run only; nothing is built in.
pin=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ' | tail -c 7 | sed 's/^0/1/')
while [ ${#pin} -lt 6 ]; do pin="1$pin"; done
export BENCH_PIN=$pin BENCH_STUDENTS=$students

# Students and their grants, written straight into the database: the first student is
# added the ordinary way (which also creates the schema), the others copy its PIN hash.
seed_sql() {
  local series=$1
  echo "INSERT INTO students (id, full_name, name_key, grade_band, grade_level, pin_hash, created_at, updated_at)"
  echo "  SELECT 'stu_bench_' || n, 'Bench Öğrenci ' || n, 'bench öğrenci ' || n, '6-7', 6, s.pin_hash, 0, 0"
  echo "  FROM $series, students s WHERE s.name_key = 'bench öğrenci 0';"
  for i in $(seq 1 "$students"); do
    h=$(printf 'bench-token-%s' "$i" | sha256sum | cut -d' ' -f1)
    echo "INSERT INTO grants (token_hash, student_id, device_id, created_at) VALUES ('$h', 'stu_bench_$i', 'bench-device-$i', 0);"
  done
}

# A whole programme's history for every student (60 uploaded days of 6 activities), so a
# sign-in derives its progress from as much as a real student can have.
history_sql() {
  local series=$1 acts="" i
  for i in 1 2 3 4 5 6; do
    acts+="${acts:+,}"'{"activityCode":"blok_dorad","activityOrder":'$i',"startedAt":"2026-05-01T09:00:00.000Z","completedAt":"2026-05-01T09:05:00.000Z","durationSeconds":300,"correctCount":8,"incorrectCount":2,"score":80,"metrics":{"module":"Blok Dorad","title":"Metin __DAY__-'$i'","wpm":165,"comp":80,"assessmentRole":"training","dailyStepId":"d__DAY__-s'$i'","accepted":true}}'
  done
  local body='{"idempotencyKey":"h-__DAY__","sessionKind":"__KIND__","status":"completed","programDay":__DAY__,"startedAt":"2026-05-01T09:00:00.000Z","completedAt":"2026-05-01T09:30:00.000Z","durationSeconds":1800,"verifiedWpm":160,"readingPulseWpm":170,"comprehensionPercent":80,"contentType":"olay_orgulu","textId":"metin","textTitle":"Metin __DAY__","decisionPayload":{},"summaryPayload":{"activityCount":6},"clientCreatedAt":"2026-05-01T09:30:00.000Z","activities":['"$acts"']}'
  local kind="CASE WHEN d.n <= 30 THEN 'main_30' ELSE 'maintenance' END"
  echo "INSERT INTO bundles (student_id, idempotency_key, session_kind, program_day, completed_at, completed_ms, time_only, body, device_id, received_at, updated_at)"
  echo "  SELECT s.id, 'h-' || d.n, $kind, d.n, '2026-05-01T09:30:00.000Z', d.n, 0,"
  echo "         replace(replace('$body', '__DAY__', CAST(d.n AS TEXT)), '__KIND__', $kind), 'bench', 0, 0"
  echo "  FROM students s, $series;"
}

start_service() {
  rm -f "$work/port"
  # Default settings: the thread and connection counts follow the cores the service may use.
  taskset -c "$service_cpus" "$bin" "$@" --port 0 --port-file "$work/port" >"$work/service.out" 2>/dev/null &
  service_pid=$!
  # Up to a minute: the first start builds every seeded student's progress summary.
  for _ in $(seq 1 1200); do [ -s "$work/port" ] && break; sleep 0.05; done
  [ -s "$work/port" ] || { echo "the service did not start"; cat "$work/service.out"; exit 1; }
  port=$(cat "$work/port")
}

stop_service() { kill "$service_pid"; wait "$service_pid" 2>/dev/null || true; service_pid=""; }

field() { sed -n "s/.*[ ]$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

measure() {
  local name=$1
  local login sync loaded_login loaded_sync
  login=$(taskset -c "$load_cpus" wrk -t "$cores" -c "$cores" -d "${seconds}s" --latency -s "$here/login.lua" "http://127.0.0.1:$port" | grep '^RESULT')
  sync=$(taskset -c "$load_cpus" wrk -t "$load_threads" -c 16 -d "${seconds}s" -s "$here/sync.lua" "http://127.0.0.1:$port" | grep '^RESULT')
  # Sign-in while students upload: the uploads start first and outlast the sign-ins.
  taskset -c "$load_cpus" wrk -t "$load_threads" -c 16 -d "$((seconds + 2))s" -s "$here/sync.lua" "http://127.0.0.1:$port" \
    >"$work/loaded-sync.out" &
  local sync_pid=$!
  sleep 1
  loaded_login=$(taskset -c "$load_cpus" wrk -t "$cores" -c "$cores" -d "${seconds}s" --latency -s "$here/login.lua" "http://127.0.0.1:$port" | grep '^RESULT')
  wait "$sync_pid"
  loaded_sync=$(grep '^RESULT' "$work/loaded-sync.out")
  printf '%-10s sync alone: %6s bundles/s (%s failed requests); during sign-ins: %6s bundles/s (%s failed)\n' \
    "$name" "$(field bundles_per_second " $sync")" "$(field failed " $sync")" \
    "$(field bundles_per_second " $loaded_sync")" "$(field failed " $loaded_sync")"
  printf '%-10s sign-in alone: p50 %s ms, p99 %s ms (%s failed); during sync: p50 %s ms, p99 %s ms (%s failed)\n' \
    "$name" "$(field p50_ms " $login")" "$(field p99_ms " $login")" "$(field failed " $login")" \
    "$(field p50_ms " $loaded_login")" "$(field p99_ms " $loaded_login")" "$(field failed " $loaded_login")"
  results+=("$name $(field bundles_per_second " $sync") $(field p99_ms " $login") $(field p99_ms " $loaded_login")")
}

echo "machine: $machine_cores cores; service pinned to $cores core(s) ($service_cpus), wrk on $load_cpus"
echo "sign-in: $cores connection(s), $students students with 60 uploaded days each; sync: 16 connections, 20 bundles per request; ${seconds}s each"
echo "service: default settings ($bin)"
results=()

# --- SQLite -----------------------------------------------------------------------------
db="$work/results.sqlite"
printf '%s\n' "$pin" | "$bin" --sqlite "$db" admin student add --name "Bench Öğrenci 0" --grade 6-7 >/dev/null
seed_sql "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < $students) SELECT n FROM c)" | sqlite3 "$db"
history_sql "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 60) SELECT n FROM c) AS d" | sqlite3 "$db"
start_service --sqlite "$db"
measure "SQLite"
stop_service

# --- PostgreSQL -------------------------------------------------------------------------
mkdir -p "$work/pg"
[ "$(id -u)" = 0 ] && chown postgres "$work/pg"
as_postgres "$pg_bin/initdb" -D "$work/pg/data" -A trust -U okurova -E UTF8 --locale=C >/dev/null
pg_port=$(( 20000 + RANDOM % 20000 ))
as_postgres "$pg_bin/pg_ctl" -D "$work/pg/data" -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $work/pg" \
  -l "$work/pg/log" -w start >/dev/null
pg_started=1
export OKUROVA_SERVICE_POSTGRES="host=127.0.0.1 port=$pg_port user=okurova dbname=postgres"
printf '%s\n' "$pin" | "$bin" admin student add --name "Bench Öğrenci 0" --grade 6-7 >/dev/null
seed_sql "generate_series(1, $students) AS g(n)" | psql -q -h 127.0.0.1 -p "$pg_port" -U okurova -d postgres >/dev/null
history_sql "generate_series(1, 60) AS d(n)" | psql -q -h 127.0.0.1 -p "$pg_port" -U okurova -d postgres >/dev/null
start_service
measure "PostgreSQL"
stop_service

echo
for r in "${results[@]}"; do
  read -r name bps p99 loaded_p99 <<<"$r"
  echo "$name: $bps bundles/s = $(awk -v b="$bps" 'BEGIN { printf "%.2f", b / 3000 }')× the 3000/s target; sign-in p99 $p99 ms alone, $loaded_p99 ms during sync = $(awk -v p="$loaded_p99" 'BEGIN { printf "%.2f", p / 150 }')× the 150 ms budget (on $cores core(s))"
done
