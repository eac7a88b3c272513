# Sourced by the trail scripts: a fresh folder in $dir and the standalone Wikimedia fake started on 127.0.0.1, its
# address in $base and every request it served in "$dir/pedidos"; both go away when the script exits.
dir=$(mktemp -d)
falso=""
trap '[ -n "$falso" ] && kill "$falso" 2>/dev/null; rm -rf "$dir"' EXIT
python3 "$QEL_FONTE/tests/falsos/wikimedia.py" > "$dir/porta" 2> "$dir/pedidos" &
falso=$!
for _ in $(seq 100); do [ -s "$dir/porta" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$dir/porta")"
