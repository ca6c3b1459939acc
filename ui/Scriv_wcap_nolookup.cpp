// Platforms without a window lookup by class: the capture takes the whole screen.
#include "ui/Scriv_wcap.h"

std::optional<FoundWindow> FindWindowByClass(const char*) { return std::nullopt; }
