/*
 * Finds the switch by cross-casting the application object; a null instance gives nullptr.
 */
#include "adapters/error_log_switch.h"

#include <QCoreApplication>

namespace scriv {

ErrorLogSwitch* ErrorLogSwitch::OfApplication() {
  return dynamic_cast<ErrorLogSwitch*>(QCoreApplication::instance());
}

}  // namespace scriv
