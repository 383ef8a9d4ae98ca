#!/bin/bash
# Times zeftran on large generated INC files against cat, the exact GOTO
# writer (the single-core limit of exact output), the minimal std::to_chars
# translator and the read-per-field/snprintf/write-per-line translator, in one
# run; prints input MB/s, ratios, peak memory, and checks that zeftran's output
# equals that of the build with the plain formatter and that its GOTO lines
# equal the exact writer's.
#
#   bench/run.sh [SIZE_MB]     (default 200; the look-ahead file is a tenth)
#   bench/run.sh crafted [SCALE]   (the crafted-file section alone, against a
#                                   50 MB 3-axis file; SCALE multiplies its sizes)
#
# The crafted-file section times files in which the scans' framing and the
# record loop's part before every record that asks (see make_bench_inc.cpp),
# at n and 4n such records: the time ratio shows whether the run stays linear.
# By default the 4n files are about as large as the 3-axis file they are
# compared with per MB (SCALE 4 against 50 MB), so that the start of a run
# weighs alike in both.
#
# Environment: ZEFTRAN_BENCH_DATA (scratch folder, default /tmp/zeftran-bench),
# ZEFTRAN_BENCH_RUNS (timed runs per program, best kept, default 3),
# ZEFTRAN_BENCH_TIMEOUT (seconds per run, default 900),
# ZEFTRAN_BENCH_NAIVE=0 to leave out the slow read-per-field reference.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
MODE=full
SCALE=
if [ "${1:-}" = crafted ]; then
    MODE=crafted
    SCALE=${2:-}
    set -- 50
fi
SIZE=${1:-200}
# Crafted files at 4n hold about 12.5 MB per unit of scale.
SCALE=${SCALE:-$(( SIZE * 2 / 25 > 0 ? SIZE * 2 / 25 : 1 ))}
ADV_SIZE=$(( SIZE / 10 > 0 ? SIZE / 10 : 1 ))
DATA=${ZEFTRAN_BENCH_DATA:-/tmp/zeftran-bench}
RUNS=${ZEFTRAN_BENCH_RUNS:-3}
TIMEOUT=${ZEFTRAN_BENCH_TIMEOUT:-900}
NAIVE=${ZEFTRAN_BENCH_NAIVE:-1}
FAST=$ROOT/build/bench
PLAIN=$ROOT/build/bench-plain

case "$DATA" in "$ROOT"|"$ROOT"/*)
    [[ "$DATA" == "$ROOT"/build* ]] || { echo "ZEFTRAN_BENCH_DATA must lie outside the sources" >&2; exit 2; } ;;
esac

[ -x /usr/bin/time ] || { echo "bench/run.sh needs /usr/bin/time (Debian package time)" >&2; exit 2; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
configure() {  # build-dir extra-cmake-args...
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DZEFTRAN_BUILD_GUI=OFF "$@" >/dev/null
}
echo "Building (Release) in build/bench and build/bench-plain ..."
configure "$FAST" -DZEFTRAN_PLAIN_NUMBER_FORMAT=OFF
cmake --build "$FAST" --target zeftran zeftran-bench-gen zeftran-bench-exact \
    zeftran-bench-minimal zeftran-bench-naive -- >/dev/null
configure "$PLAIN" -DZEFTRAN_PLAIN_NUMBER_FORMAT=ON
cmake --build "$PLAIN" --target zeftran -- >/dev/null

mkdir -p "$DATA/config"
# A private settings folder: the user's remembered precisions stay out of it.
export XDG_CONFIG_HOME=$DATA/config

# name kind size-MB zeftran-switches
FILES=(
    "3-axis axis3 $SIZE"
    "five-axis axis5 $SIZE"
    "text text $SIZE"
    "look-ahead lookahead $ADV_SIZE -OP -P"
)
[ "$MODE" = crafted ] && FILES=("3-axis axis3 $SIZE")

for entry in "${FILES[@]}"; do
    read -r _ kind size _ <<<"$entry"
    file=$DATA/$kind-$size.inc
    if [ ! -s "$file" ]; then
        echo "Generating $file ..."
        "$FAST/bench/zeftran-bench-gen" "$kind" "$size" "$file.part"
        mv "$file.part" "$file"
    fi
done

# timed RUNS OUTPUT COMMAND...: runs the command RUNS times, each time with
# OUTPUT removed first (so that no run pays for truncating the last one's
# file); sets SECONDS_BEST (the shortest wall time, or "timeout") and RSS_KB
# (the largest peak RSS seen).
timed() {
    local runs=$1 output=$2; shift 2
    SECONDS_BEST=""
    RSS_KB=0
    local i t0 t1 s rss rc
    for ((i = 0; i < runs; i++)); do
        [ -n "$output" ] && rm -f "$output"
        t0=$(date +%s%N)
        set +e
        /usr/bin/time -o "$DATA/time.txt" -f %M timeout "$TIMEOUT" "$@" >/dev/null 2>"$DATA/stderr.txt"
        rc=$?
        set -e
        t1=$(date +%s%N)
        if [ "$rc" = 124 ]; then
            SECONDS_BEST=timeout
            return
        elif [ "$rc" != 0 ]; then
            echo "failed with status $rc: $*" >&2
            cat "$DATA/stderr.txt" >&2
            exit 1
        fi
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
        rss=$(tail -n 1 "$DATA/time.txt")
        (( rss > RSS_KB )) && RSS_KB=$rss
        if [ -z "$SECONDS_BEST" ] || awk -v a="$s" -v b="$SECONDS_BEST" 'BEGIN { exit !(a < b) }'; then
            SECONDS_BEST=$s
        fi
    done
}

mbps() {  # bytes seconds
    [ "$2" = timeout ] && { echo "-"; return; }
    awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / 1e6 / s }'
}
ratio() {  # seconds seconds
    { [ "$1" = timeout ] || [ "$2" = timeout ] || [ -z "$2" ]; } && { echo "-"; return; }
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

heap_peak() {  # heaptrack's peak heap of one zeftran run, or "-"
    command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null || { echo "-"; return; }
    rm -f "$DATA"/heap.*
    heaptrack -o "$DATA/heap" "$@" >/dev/null 2>&1 || { echo "-"; return; }
    heaptrack_print "$DATA"/heap.* 2>/dev/null | sed -n 's/^peak heap memory consumption: //p'
    rm -f "$DATA"/heap.*
}

declare -A T
if [ "$MODE" = full ]; then
echo
printf '%-11s %6s | %8s %8s %8s %8s %8s %8s | %7s %7s %7s %7s | %8s %8s | %s\n' \
    file MB "cat" exact minimal naive plain zeftran "z/exact" "z/min" "z/naive" "z/plain" \
    "RSS MB" heap checksum
printf '%-11s %6s | %53s | %31s | %17s |\n' "" "" "input MB/s" "time ratios" "zeftran peak"
for entry in "${FILES[@]}"; do
    read -r name kind size switches <<<"$entry"
    file=$DATA/$kind-$size.inc
    bytes=$(stat -c %s "$file")
    read -r -a sw <<<"${switches:-}"
    out=$DATA/out-$kind

    cat "$file" >/dev/null  # page cache warm for everyone
    timed "$RUNS" "" cat "$file"; t_cat=$SECONDS_BEST
    timed "$RUNS" "$out.exact.apt" "$FAST/bench/zeftran-bench-exact" "$file" "$out.exact.apt"
    t_exact=$SECONDS_BEST
    mv "$out.exact.apt" "$out.gotos"
    timed "$RUNS" "$out.minimal.apt" "$FAST/bench/zeftran-bench-minimal" "$file" "$out.minimal.apt"
    t_min=$SECONDS_BEST
    rm -f "$out".*.apt
    t_naive=timeout
    if [ "$NAIVE" != 0 ]; then
        timed 1 "$out.naive.apt" "$FAST/bench/zeftran-bench-naive" "$file" "$out.naive.apt"
        t_naive=$SECONDS_BEST
        rm -f "$out".*.apt
    fi
    timed "$RUNS" "$out.plain.apt" "$PLAIN/zeftran" -I "$file" -O "$out.plain.apt" "${sw[@]}"
    t_plain=$SECONDS_BEST
    timed "$RUNS" "$out.fast.apt" "$FAST/zeftran" -I "$file" -O "$out.fast.apt" "${sw[@]}"
    t_fast=$SECONDS_BEST
    rss=$RSS_KB
    if [ "$t_plain" = timeout ] || [ "$t_fast" = timeout ]; then
        check="-"
    elif cmp -s <(sha256sum <"$out.plain.apt") <(sha256sum <"$out.fast.apt"); then
        check="same ($(sha256sum <"$out.fast.apt" | cut -c1-12))"
    else
        check="DIFFERENT"
    fi
    if [ "$t_fast" != timeout ] && ! cmp -s "$out.gotos" <(awk -f "$ROOT/bench/goto-lines.awk" "$out.fast.apt"); then
        check="$check, GOTO lines differ from the exact writer's"
    fi
    rm -f "$out.gotos"
    rm -f "$out".*.apt
    heap=-
    [ "$t_fast" != timeout ] && heap=$(heap_peak "$FAST/zeftran" -I "$file" -O "$out.heap.apt" "${sw[@]}")
    rm -f "$out".*.apt
    T[$kind]=$t_fast
    T[$kind-exact]=$t_exact
    T[$kind-min]=$t_min
    T[$kind-naive]=$t_naive
    T[$kind-bytes]=$bytes

    printf '%-11s %6.0f | %8s %8s %8s %8s %8s %8s | %7s %7s %7s %7s | %8.1f %8s | %s\n' \
        "$name" "$(awk -v n="$bytes" 'BEGIN { print n / 1e6 }')" \
        "$(mbps "$bytes" "$t_cat")" "$(mbps "$bytes" "$t_exact")" "$(mbps "$bytes" "$t_min")" \
        "$(mbps "$bytes" "$t_naive")" "$(mbps "$bytes" "$t_plain")" "$(mbps "$bytes" "$t_fast")" \
        "$(ratio "$t_fast" "$t_exact")" "$(ratio "$t_fast" "$t_min")" "$(ratio "$t_fast" "$t_naive")" \
        "$(ratio "$t_fast" "$t_plain")" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$heap" "$check"
done

fi

if [ "$MODE" = full ]; then
echo
echo "Targets (times in this run):"
for kind in axis3 axis5; do
    printf '  %-9s zeftran / exact = %s (at most 1.5): exact %s s, zeftran %s s\n' \
        "$kind" "$(ratio "${T[$kind]}" "${T[$kind-exact]}")" "${T[$kind-exact]}" "${T[$kind]}"
done
for kind in axis3 axis5; do
    printf '  %-9s zeftran / minimal = %s (at most 0.5), zeftran / naive = %s (at most 0.04)\n' \
        "$kind" "$(ratio "${T[$kind]}" "${T[$kind-min]}")" "$(ratio "${T[$kind]}" "${T[$kind-naive]}")"
done
if [ "${T[lookahead]}" = timeout ]; then
    echo "  look-ahead file: timed out after $TIMEOUT s (at most 2 x the time per MB of the 3-axis file)"
else
    per_adv=$(awk -v s="${T[lookahead]}" -v n="${T[lookahead-bytes]}" 'BEGIN { print s / n }')
    per_3=$(awk -v s="${T[axis3]}" -v n="${T[axis3-bytes]}" 'BEGIN { print s / n }')
    echo "  look-ahead file (-OP -P): time per MB / 3-axis time per MB = $(ratio "$per_adv" "$per_3") (at most 2)"
fi
echo "RSS is the whole process (the input is read through a 1 MiB window, not mapped; the output"
echo "leaves in 1 MiB blocks, up to three waiting for the writing thread);"
echo "heap is heaptrack's peak heap of the same run."
fi

# Crafted files: kind, asking records at n (thousands), switches.
CRAFTED=(
    "hidden-changes $((16 * SCALE)) -P"
    "hidden-definitions $((16 * SCALE))"
    "hidden-cycles $((128 * SCALE)) -OP"
    "far-cycles $((128 * SCALE)) -OP"
    "hidden-texts $((16 * SCALE))"
    "hidden-runs $((16 * SCALE)) -P"
    "hidden-short-runs $((16 * SCALE)) -P"
)
if [ -z "${T[axis3]:-}" ]; then
    file=$DATA/axis3-$SIZE.inc
    timed "$RUNS" "$DATA/out-axis3.apt" "$FAST/zeftran" -I "$file" -O "$DATA/out-axis3.apt"
    T[axis3]=$SECONDS_BEST
    T[axis3-bytes]=$(stat -c %s "$file")
    rm -f "$DATA/out-axis3.apt"
fi
per_3=$(awk -v s="${T[axis3]}" -v n="${T[axis3-bytes]}" 'BEGIN { print s / n * 1e6 }')
echo
echo "Crafted files (the scans and the record loop frame records apart before each asking record):"
printf '  %-19s %9s %8s %9s %8s | %9s %8s %9s %8s | %7s %9s %8s\n' \
    file "records" MB seconds "RSS MB" "4x recs" MB seconds "RSS MB" "t4n/tn" "ms/MB 4n" "/3-axis"
for entry in "${CRAFTED[@]}"; do
    read -r kind n switches <<<"$entry"
    read -r -a sw <<<"${switches:-}"
    row=()
    for count in "$n" "$((4 * n))"; do
        file=$DATA/$kind-$count.inc
        if [ ! -s "$file" ]; then
            "$FAST/bench/zeftran-bench-gen" "$kind" "$count" "$file.part"
            mv "$file.part" "$file"
        fi
        out=$DATA/out-$kind.apt
        timed "$RUNS" "$out" "$FAST/zeftran" -I "$file" -O "$out" "${sw[@]}"
        rm -f "$out"
        bytes=$(stat -c %s "$file")
        row+=("${count}000" "$(awk -v n="$bytes" 'BEGIN { printf "%.1f", n / 1e6 }')" "$SECONDS_BEST" \
              "$(awk -v k="$RSS_KB" 'BEGIN { printf "%.1f", k / 1024 }')")
        last_t=$SECONDS_BEST
        last_bytes=$bytes
    done
    per=$(awk -v s="$last_t" -v n="$last_bytes" 'BEGIN { print s / n * 1e6 }')
    printf '  %-19s %9s %8s %9s %8s | %9s %8s %9s %8s | %7s %9s %8s\n' "$kind ${switches:-}" \
        "${row[@]}" "$(ratio "${row[6]}" "${row[2]}")" "$(awk -v p="$per" 'BEGIN { printf "%.1f", p * 1e3 }')" \
        "$(ratio "$per" "$per_3")"
done
echo "  targets: t4n/tn at most 5 (linear: 4); time per MB at most 3 x the 3-axis file's ($(awk -v p="$per_3" 'BEGIN { printf "%.1f", p * 1e3 }') ms/MB)"
