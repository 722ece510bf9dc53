# Sourced by the other scripts: Node 22 from the project's own packages comes first.
QUORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export PATH="$QUORVEL_ROOT/node_modules/.bin:$PATH"
export QUORVEL_BUILD="${QUORVEL_BUILD:-$QUORVEL_ROOT/build/host}"
