# Sourced by the benchmark scripts: two network namespaces joined by a veth pair (eth0 on
# both sides), made by veth_lan_up and removed, with everything still running in them, by
# veth_lan_down. Nothing leaves the namespaces: the addresses live only on the pair.
#
#   veth_lan_up NS_TX NS_RX TX_ADDRESS RX_ADDRESS     (addresses without the /24)
#   veth_lan_down NS...                                (kills what runs there, then removes them)

veth_lan_up() {
  local tx=$1 rx=$2
  ip netns add "$tx"
  ip netns add "$rx"
  ip -n "$tx" link add eth0 type veth peer name eth0 netns "$rx"
  ip -n "$tx" addr add "$3/24" dev eth0
  ip -n "$rx" addr add "$4/24" dev eth0
  local ns
  for ns in "$tx" "$rx"; do
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
  done
}

veth_lan_down() {
  local ns
  for ns in "$@"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
}
