#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVO_TESTS=OFF -DZORVO_BENCH=OFF

# The bundled photo-album service with the demo account (demo@zorvo.test,
# password "demo"), unless something already answers on its port.
service_url=http://127.0.0.1:47080/test_connection/client.php
service_pid=
stop_service() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
if ! curl -fs -o /dev/null --max-time 2 -d '' "$service_url"; then
  data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zorvo-service"
  mkdir -p "$data_dir"
  build/bin/zorvo-service --data "$data_dir" --seed-demo >>"$data_dir/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 100); do
    curl -fs -o /dev/null --max-time 2 -d '' "$service_url" && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
      echo "zorvo-service did not start; see $data_dir/service.log" >&2
      tail -n 20 "$data_dir/service.log" >&2 || true
      exit 1
    fi
    sleep 0.3
  done
  echo "zorvo-service runs on http://localhost:47080/ (demo account: demo@zorvo.test / demo)"
fi

status=0
build/bin/zorvo "$@" || status=$?
exit "$status"
