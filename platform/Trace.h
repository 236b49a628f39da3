// platform/Trace.h: developer diagnostics, printed to stderr in debug builds only.
#pragma once

#include <cstdio>

#ifndef NDEBUG
#define TRACE(...) std::fprintf(stderr, __VA_ARGS__)
#else
#define TRACE(...) \
  do {             \
  } while (0)
#endif
