// The remote packet-capture daemon (rpcapd) of a WinPcap installation: given a configuration
// that admits the local machine when it has none, and started as a service.
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "capture/pcap_daemon.h"

namespace scriv {

bool PrepareRemoteCaptureDaemon() {
  namespace fs = std::filesystem;
  for (const wchar_t* folder :
       {L"C:\\Program Files (x86)\\WinPcap", L"C:\\Program Files\\WinPcap"}) {
    std::error_code ec;
    const fs::path dir(folder);
    if (!fs::exists(dir / L"rpcapd.exe", ec) || fs::exists(dir / L"rpcapd.ini", ec)) continue;
    std::ofstream ini(dir / L"rpcapd.ini", std::ios::binary);
    ini << "# Permit NULL authentication: YES or NOT\r\n\r\nNullAuthPermit = NO\r\n\r\n"
           "PassiveClient = 127.0.0.1\r\n";
  }
  // "net start" of the service, in a shown console, waited for.
  wchar_t command[] = L"cmd.exe /c net start \"Remote Packet Capture Protocol v.0 (experimental)\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                      L"c:\\", &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace scriv
