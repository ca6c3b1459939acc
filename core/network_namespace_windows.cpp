// Windows has no network namespaces: the test tools that send to a LAN keep to loopback.
#include "core/network_namespace.h"

namespace scriv {

bool InOwnNetworkNamespace() { return false; }

}  // namespace scriv
