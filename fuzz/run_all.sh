#!/usr/bin/env bash
# Builds every libFuzzer target (kernel_* and host_*) with clang in BUILD_DIR and runs each
# for SECONDS on a scratch copy of its seed corpus (fuzz/corpus/<target>/). Fails when a target
# reports a finding (crash, sanitizer report, leak, timeout) or cannot be built; artifacts are
# kept in BUILD_DIR/fuzz-findings/<target>/.
#
#   fuzz/run_all.sh BUILD_DIR SECONDS [TARGET...]     (QVZ_JOBS: build jobs, default nproc)
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# The targets are the fuzz sources; only they (and what they link) are built.
targets=("$@")
if ((${#targets[@]} == 0)); then
  for path in "$source_dir"/fuzz/kernel_*.cpp "$source_dir"/fuzz/host_*.cpp; do
    [ -e "$path" ] && targets+=("$(basename "$path" .cpp)")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "no fuzz sources in $source_dir/fuzz" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQVZ_BUILD_FUZZ=ON -DQVZ_SANITIZE= -DQVZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${QVZ_JOBS:-$(nproc)}" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  binary=$build/fuzz/$target
  corpus=$scratch/$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  if [ -d "$source_dir/fuzz/corpus/$target" ]; then
    cp -R "$source_dir/fuzz/corpus/$target/." "$corpus/"
  fi
  log=$findings/log.txt
  echo "== $target: $seconds s"
  if "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "   ok, ${runs:-?} executions"
  else
    echo "   FINDING in $target (log: $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|host fuzz check failed|hold breach|.*runtime error)' "$log" |
      head -n 20 || true
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran clean"
