#!/bin/sh
# Runs every fuzz target at once for SECONDS, WORKERS processes each, then
# prints per target the executions, coverage (cov), features (ft) and any
# crash, leak, timeout or out-of-memory files found.
#
#   tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS [WORKERS] [TARGET...]
#
# Each target grows its own working corpus under BUILD_DIR/fuzz-runs/<target>
# (started from the committed corpus and kept between runs); the committed
# corpus is only read. Findings land in BUILD_DIR/fuzz-runs/<target>/findings:
# minimise one (-minimize_crash=1) and add it to tests/fuzz/findings/<target>/
# to replay it in every test run.
set -eu

build=${1:?usage: run_fuzz.sh BUILD_DIR SECONDS [WORKERS] [TARGET...]}
seconds=${2:?usage: run_fuzz.sh BUILD_DIR SECONDS [WORKERS] [TARGET...]}
workers=${3:-1}
[ $# -ge 3 ] && shift 3 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
targets=${*:-ppd_parser_fuzzer ppd_image_fuzzer ppd_source_identity_fuzzer property_list_fuzzer pdehost_fuzzer serve_request_fuzzer lp_words_fuzzer}

# What each target is fed: its dictionary, the largest input, and a time
# limit per input (the dialog loads three panes per run).
options() {
    case $1 in
    ppd_parser_fuzzer) echo "-dict=$here/dict/ppd.dict -max_len=131072 -timeout=20" ;;
    ppd_image_fuzzer) echo "-max_len=262144 -timeout=20" ;;
    ppd_source_identity_fuzzer) echo "-max_len=4096 -timeout=20" ;;
    property_list_fuzzer) echo "-dict=$here/dict/plist.dict -max_len=32768 -timeout=20" ;;
    pdehost_fuzzer) echo "-dict=$here/dict/pdehost.dict -max_len=1024 -timeout=60" ;;
    serve_request_fuzzer) echo "-dict=$here/dict/serve.dict -max_len=8192 -timeout=60" ;;
    lp_words_fuzzer) echo "-dict=$here/dict/lp_words.dict -max_len=1024 -timeout=20" ;;
    esac
}

for target in $targets; do
    program=$build/stage/bin/$target
    [ -x "$program" ] || { echo "run_fuzz: $program is not built (cmake --build --preset fuzz --target fuzz-targets)" >&2; exit 2; }
    run=$build/fuzz-runs/$target
    mkdir -p "$run/corpus" "$run/findings"
    # Standard output and error of the targets go nowhere (-close_fd_mask=3);
    # the fuzzer's own report and the sanitizers' stay in the log.
    # shellcheck disable=SC2046
    # The stage's own library, also when the stage was copied elsewhere to
    # fuzz while the build goes on.
    (cd "$run" && LD_LIBRARY_PATH="$build/stage/lib" exec "$program" -fork="$workers" -ignore_crashes=1 -close_fd_mask=3 \
        -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$run/findings/" $(options "$target") \
        "$run/corpus" "$here/corpus/$target" >"$run/fuzz.log" 2>&1) &
done
wait

status=0
printf '%-22s %12s %8s %8s %9s %8s  %s\n' target executions cov ft exec/s seconds findings
for target in $targets; do
    run=$build/fuzz-runs/$target
    # Fork mode reports "#N: cov: C ft: F corp: K exec/s E ... time: Ts"; the
    # last such line is where the run ended.
    line=$(grep -E '^#[0-9]+: cov: ' "$run/fuzz.log" | tail -n 1 || true)
    execs=$(echo "$line" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    cov=$(echo "$line" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$line" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    rate=$(echo "$line" | sed -n 's/.* exec\/s:* \([0-9]*\).*/\1/p')
    time=$(echo "$line" | sed -n 's/.* time: \([0-9]*\)s.*/\1/p')
    found=$(find "$run/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    printf '%-22s %12s %8s %8s %9s %8s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${rate:-?}" "${time:-?}" "$(echo "$found" | grep -c . || true)"
    for file in $found; do echo "    $file"; status=1; done
    [ -n "$line" ] || { echo "    no statistics: see $run/fuzz.log"; status=1; }
done
exit $status
