#include "capture/pcap_daemon.h"

namespace scriv {

// libpcap reads the local devices directly here: there is no daemon to start.
bool PrepareRemoteCaptureDaemon() { return false; }

}  // namespace scriv
