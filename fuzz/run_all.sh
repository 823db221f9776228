#!/usr/bin/env bash
# Builds every libFuzzer target (kernel_* and host_*) with clang in BUILD_DIR and runs each
# for SECONDS on a scratch copy of its seed corpus (fuzz/corpus/<target>/). Fails when a target
# reports a finding (crash, sanitizer report, leak, timeout) or cannot be built; artifacts are
# kept in BUILD_DIR/fuzz-findings/<target>/.
#
#   fuzz/run_all.sh BUILD_DIR SECONDS [TARGET...]     (QVZ_JOBS: build jobs, default nproc)
#   QVZ_FUZZ_KERNELS="reference ssse3 avx2"           the coding host targets on each of these too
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
# run_target TARGET SECONDS [KERNEL]: one run, forced onto KERNEL when it is given.
run_target() {
  local target=$1 time=$2 kernel=${3:-}
  local binary=$build/fuzz/$target
  local corpus=$scratch/$target
  local findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  if [ -d "$source_dir/fuzz/corpus/$target" ] && [ -z "$(ls -A "$corpus")" ]; then
    cp -R "$source_dir/fuzz/corpus/$target/." "$corpus/"
  fi
  local log=$findings/log${kernel:+-$kernel}.txt
  echo "== $target${kernel:+ on the $kernel kernel}: $time s"
  local status=0
  QVZ_KERNEL=$kernel "$binary" -max_total_time="$time" -timeout=25 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "   ok, ${runs:-?} executions"
  elif [ -n "$kernel" ] && ((status == 77)); then
    echo "   skipped: $(tail -n 1 "$log")"
  else
    echo "   FINDING in $target${kernel:+ on the $kernel kernel} (log: $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|host fuzz check failed|hold breach|.*runtime error)' "$log" |
      head -n 20 || true
    failed+=("$target${kernel:+@$kernel}")
  fi
}

# The host targets that code through the plug-in's kernels run once more on each kernel that
# QVZ_FUZZ_KERNELS names, for QVZ_FUZZ_KERNEL_SECONDS each (a sixth of SECONDS unless set);
# a kernel the machine cannot run is skipped. The kernel targets compare every kernel anyway.
kernel_seconds=${QVZ_FUZZ_KERNEL_SECONDS:-$(((seconds + 5) / 6))}
read -r -a forced_kernels <<<"${QVZ_FUZZ_KERNELS:-}"
for target in "${targets[@]}"; do
  run_target "$target" "$seconds"
  case $target in
    host_decode | host_encode | host_uudecode | host_uuencode | host_stream | host_class)
      for kernel in "${forced_kernels[@]}"; do
        run_target "$target" "$kernel_seconds" "$kernel"
      done
      ;;
  esac
done

if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#targets[@]} fuzz targets ran clean"
