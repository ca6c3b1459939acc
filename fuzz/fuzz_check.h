#pragma once
// Properties the fuzz targets check besides crashes: a broken one names itself before the
// abort, which libFuzzer reports as a finding.
#include <cstdio>
#include <cstdlib>

#define Check(ok)                                                              \
  do {                                                                         \
    if (!(ok)) {                                                               \
      std::fprintf(stderr, "property failed at line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                            \
    }                                                                          \
  } while (false)
