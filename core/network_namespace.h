#pragma once
// The guard of the test tools that send to a LAN: outside a network namespace of their own they
// send only to loopback.

namespace scriv {

// True when this process runs in a named network namespace (one `ip netns add` made, listed in
// /run/netns) that is not the one of process 1.
bool InOwnNetworkNamespace();

}  // namespace scriv
